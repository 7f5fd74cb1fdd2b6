// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's texts at the edge of Qt: the program holds Windows-1252
// bytes (text/cp1252.hpp), Qt holds UTF-16.

#include <QString>

#include <string>

namespace vistrum {

// Each byte of a Windows-1252 text as its character; all 256 bytes map to
// one (the five undefined ones to the C1 controls of the same number).
QString Cp1252ToQt(const std::string& cp1252);

// Each character of a Qt text as its Windows-1252 byte, "?" for one the
// code page lacks.
std::string QtToCp1252(const QString& text);

}  // namespace vistrum
