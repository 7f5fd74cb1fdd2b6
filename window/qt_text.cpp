// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/qt_text.hpp"

#include "text/cp1252.hpp"

namespace vistrum {

QString Cp1252ToQt(const std::string& cp1252) {
  QString out;
  out.reserve(static_cast<int>(cp1252.size()));
  // Where plain char is signed, byte 0xE9 would reach the lookup as -23 instead of 233 without the
  // unsigned cast.
  for (const char c : cp1252) out.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(c)))));
  return out;
}

std::string QtToCp1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar ch : text) {
    // Stays "?" when the lookup finds no byte; the loop takes UTF-16 units, so a character above
    // U+FFFF gives two.
    unsigned char byte = '?';
    UnicodeToCp1252(ch.unicode(), byte);
    out += static_cast<char>(byte);
  }
  return out;
}

}  // namespace vistrum
