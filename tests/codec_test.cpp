// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1252 to Unicode and back.

#include <gtest/gtest.h>

#include "text/cp1252.hpp"

namespace {

TEST(Cp1252, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    unsigned char back = 0;
    ASSERT_TRUE(vistrum::UnicodeToCp1252(vistrum::Cp1252ToUnicode(static_cast<unsigned char>(b)), back));
    EXPECT_EQ(back, b);
  }
}

TEST(Cp1252, KnownCharacters) {
  struct Case {
    unsigned char byte;
    char32_t ch;
  };
  const Case cases[] = {{0xB0, U'\u00B0'}, {0x80, U'\u20AC'}, {0x9F, U'\u0178'}, {0xC5, U'\u00C5'},
                        {0x81, U'\u0081'}, {'A', U'A'},       {0x00, U'\0'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(vistrum::Cp1252ToUnicode(c.byte), c.ch);
  }
  unsigned char b;
  EXPECT_FALSE(vistrum::UnicodeToCp1252(U'\u0142', b));  // l with stroke: not in the code page
  EXPECT_FALSE(vistrum::UnicodeToCp1252(U'\u0080', b));  // C1 0x80 is the euro sign's byte
  EXPECT_EQ(vistrum::Cp1252ToUtf8("184\xB0"), "184\xC2\xB0");
  EXPECT_EQ(vistrum::Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
}

}  // namespace
