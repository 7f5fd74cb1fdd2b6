// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a map as PNG or SVG, the file replaced whole.

#include <cairo-svg.h>
#include <cairo.h>

#include <string>

#include "files/file_replace.hpp"
#include "map/map.hpp"
#include "text/text.hpp"

namespace vistrum::map {

// Chooses PNG or SVG by the ending of the file name, draws the map into a byte string in memory
// and hands the finished string to ReplaceFile. An unknown ending returns before anything is drawn
// and a cairo error before ReplaceFile is called, so neither changes the file at the path. Both
// formats are drawn by the same DrawMap, and cairo delivers their bytes through Append, piece by
// piece.
std::optional<MapFormat> MapFormatOf(const std::string& path) {
  const auto ends = [&](const char* ext) {
    const std::size_t n = std::char_traits<char>::length(ext);
    // The strict comparison keeps the start given to substr from wrapping below zero, and leaves a
    // name that is nothing but ".png" without a format.
    return path.size() > n && UpperCaseText(path.substr(path.size() - n)) == ext;
  };
  if (ends(".PNG")) return MapFormat::kPng;
  if (ends(".SVG")) return MapFormat::kSvg;
  return std::nullopt;
}

namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  // The length is passed on because the bytes of a PNG include zeros.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

FileResult WriteMap(const MapPicture& picture, const MapLayout& layout, const std::string& path) {
  const std::optional<MapFormat> format = MapFormatOf(path);
  if (!format) return FileResult::Failure("cannot write " + path + ": the name must end in .png or .svg");
  std::string bytes;
  cairo_status_t status;
  if (*format == MapFormat::kPng) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.size, picture.size);
    cairo_t* cr = cairo_create(surface);
    DrawMap(cr, picture, layout);
    cairo_destroy(cr);
    status = cairo_surface_write_to_png_stream(surface, Append, &bytes);
    cairo_surface_destroy(surface);
  } else {
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(Append, &bytes, picture.size, picture.size);
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    DrawMap(cr, picture, layout);
    cairo_destroy(cr);
    // Finishing writes the rest of the document through Append, so it has to come before the
    // status is read and before `bytes` is used.
    cairo_surface_finish(surface);
    status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    return FileResult::Failure("cannot write " + path + ": " + cairo_status_to_string(status));
  }
  return ReplaceFile(path, bytes);
}

}  // namespace vistrum::map
