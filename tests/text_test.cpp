// SPDX-License-Identifier: GPL-3.0-or-later
// Texts: Windows-1252 to Unicode and back, upper-casing, quoting a word
// for a message, escaping for each output form, trimming, and counts.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/cp1252.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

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
  // Code points from the Unicode Consortium's mapping table of code page
  // 1252 (MAPPINGS/VENDORS/MICSFT/WINDOWS/CP1252.TXT); 0x81 is undefined
  // there and passes through as the C1 control U+0081.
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

TEST(UpperCaseText, OnlyAsciiLettersChange) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"", ""},
      {"jo65fr", "JO65FR"},
      {"az", "AZ"},
      {"AZ09", "AZ09"},
      {"@[`{", "@[`{"},  // the neighbours of A..Z and a..z
      {"\xe4\xf6\xfc\xe5\xe9\xff", "\xe4\xf6\xfc\xe5\xe9\xff"},  // accented letters stay
      {"\t a-b ", "\t A-B "},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vistrum::UpperCaseText(c.text), c.expected);
  }
}


TEST(Quoted, ControlBytesInvalidUtf8AndTheCut) {
  // Expected texts written by hand from the contract in text/text.hpp; the
  // well-formed and ill-formed UTF-8 sequences are those of RFC 3629's
  // table of octet sequences (a 2-byte form starts C2..DF, E0 needs A0..BF
  // next, ED at most 9F, F4 at most 8F; C0, C1 and F5..FF never occur).
  const std::string a39(39, 'A'), a40(40, 'A');
  std::string ae40;  // forty times "ä" in UTF-8, two bytes each
  for (int i = 0; i < 40; ++i) ae40 += "\xC3\xA4";
  struct Case {
    const char* name;
    std::string word, shown;
  };
  const Case cases[] = {
      {"empty", "", "\"\""},
      {"as the user wrote it, not upper-cased", "jo65fz", "\"jo65fz\""},
      {"spaces stay", " a b ", "\" a b \""},
      // Control bytes, each one escape.
      {"ESC of a colour sequence", "\x1B[31mX", "\"\\x1B[31mX\""},
      {"NUL", std::string("a\0b", 3), "\"a\\x00b\""},
      {"TAB", "a\tb", "\"a\\x09b\""},
      {"CR LF", "a\r\n", "\"a\\x0D\\x0A\""},
      {"DEL", "\x7F", "\"\\x7F\""},
      {"0x1F, the last control byte below the space", "\x1F ", "\"\\x1F \""},
      // Well-formed UTF-8 passes unchanged.
      {"two bytes", "\xC3\xA4", "\"\xC3\xA4\""},
      {"three bytes", "\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
      {"four bytes", "\xF0\x9F\x93\xBB", "\"\xF0\x9F\x93\xBB\""},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      // Ill-formed UTF-8: every byte of it escaped, what follows read anew.
      {"a Windows-1252 letter", "\xE4" "t", "\"\\xE4t\""},
      {"a lone continuation byte", "\x80", "\"\\x80\""},
      {"a start byte at the end", "a\xC3", "\"a\\xC3\""},
      {"a start byte before ASCII", "\xC3(", "\"\\xC3(\""},
      {"an overlong slash", "\xC0\xAF", "\"\\xC0\\xAF\""},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\"\\xE0\\x80\\xAF\""},
      {"a surrogate", "\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},
      {"F5 never starts a sequence", "\xF5\x80\x80\x80", "\"\\xF5\\x80\\x80\\x80\""},
      // The cut after 40 characters, just below, at and just above.
      {"39 characters", a39, "\"" + a39 + "\""},
      {"40 characters", a40, "\"" + a40 + "\""},
      {"41 characters", a40 + "B", "\"" + a40 + "...\""},
      {"40 two-byte characters: characters count, not bytes", ae40, "\"" + ae40 + "\""},
      {"41 two-byte characters", ae40 + "\xC3\xA4", "\"" + ae40 + "...\""},
      {"an escape counts as one character", a39 + "\x1B", "\"" + a39 + "\\x1B\""},
      {"an escape past the cut is not shown", a40 + "\x1B", "\"" + a40 + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vistrum::Quoted(c.word), c.shown);
  }
}

TEST(EscapedText, EachFormEscapesEveryControlOnce) {
  // Expected texts written by hand from the contract in text/text.hpp:
  // C0 and DEL as one byte, the C1 controls as C2 80..C2 9F (RFC 3629),
  // JSON escapes as RFC 8259 section 7 spells them.
  using vistrum::EscapeForm;
  struct Case {
    const char* name;
    std::string text, shown, tsv, json;
  };
  const Case cases[] = {
      {"plain", "DL1ABC JO62", "DL1ABC JO62", "DL1ABC JO62", "DL1ABC JO62"},
      {"tab, line ends", "a\tb\nc\rd", "a\\x09b\\x0Ac\\x0Dd", "a\\tb\\nc\\rd", "a\\tb\\nc\\rd"},
      {"ESC", "\x1B[2J", "\\x1B[2J", "\\x1B[2J", "\\u001B[2J"},
      {"NUL", std::string("a\0", 2), "a\\x00", "a\\x00", "a\\u0000"},
      {"DEL", "\x7F", "\\x7F", "\\x7F", "\\u007F"},
      {"backslash and quote", "\\\"", "\\\"", "\\\\\"", "\\\\\\\""},
      {"C1 CSI U+009B", "\xC2\x9B" "2J", "\\x9B2J", "\\x9B2J", "\\u009B2J"},
      {"U+0080, the first C1", "\xC2\x80", "\\x80", "\\x80", "\\u0080"},
      {"U+00A0 is no control", "\xC2\xA0", "\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},
      {"accented letters pass", "J\xC3\xB6rg \xE2\x82\xAC", "J\xC3\xB6rg \xE2\x82\xAC", "J\xC3\xB6rg \xE2\x82\xAC",
       "J\xC3\xB6rg \xE2\x82\xAC"},
      {"an ill-formed byte", "caf\xE9", "caf\\xE9", "caf\\xE9", "caf\xEF\xBF\xBD"},
      {"a lone C2 at the end", "a\xC2", "a\\xC2", "a\\xC2", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vistrum::EscapedText(c.text), c.shown);
    EXPECT_EQ(vistrum::EscapedText(c.text, EscapeForm::kTsv), c.tsv);
    EXPECT_EQ(vistrum::EscapedText(c.text, EscapeForm::kJson), c.json);
    // What is escaped holds no control byte and stays as it is.
    EXPECT_EQ(vistrum::EscapedText(c.shown), c.shown);
  }
}

TEST(EscapedText, WindowsTextThroughTheCodec) {
  // The five bytes Windows-1252 leaves undefined become C1 controls and
  // come out as their own bytes; the others are letters.
  EXPECT_EQ(vistrum::EscapedText(vistrum::Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D")), "\\x81\\x8D\\x8F\\x90\\x9D");
  EXPECT_EQ(vistrum::EscapedText(vistrum::Cp1252ToUtf8("\x80\x9F\xF6")), "\xE2\x82\xAC\xC5\xB8\xC3\xB6");
}

TEST(Quoted, C1ControlsAreEscapedToo) {
  EXPECT_EQ(vistrum::Quoted("a\xC2\x9B" "b"), "\"a\\x9Bb\"");
  EXPECT_EQ(vistrum::Quoted(std::string(39, 'A') + "\xC2\x9B"), "\"" + std::string(39, 'A') + "\\x9B\"");
}

TEST(CharacterCount, CharactersNotBytes) {
  EXPECT_EQ(vistrum::CharacterCount(""), 0u);
  EXPECT_EQ(vistrum::CharacterCount("J\xC3\xB6rg"), 4u);
  EXPECT_EQ(vistrum::CharacterCount("\xE2\x82\xAC\xF0\x9F\x93\xBB"), 2u);
  EXPECT_EQ(vistrum::CharacterCount("\\x1B"), 4u);
}

TEST(TrimBlanks, BothEndsOnlyTheBlanksNamed) {
  struct Case {
    std::string text, blanks, expected;
  } cases[] = {
      {"", " \t", ""},       {" \t ", " \t", ""},        {" a b\t", " \t", "a b"},
      {"\ta\t", " ", "\ta\t"}, {" \ta\t ", " ", "\ta\t"}, {"a", " \t", "a"},
      {"\r\nx \r\n", " \t\r\n", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" by \"" + c.blanks + "\"");
    EXPECT_EQ(vistrum::TrimBlanks(c.text, c.blanks), c.expected);
  }
  EXPECT_EQ(vistrum::TrimBlanks(" \tx\t "), "x");  // space and tab by default
}

TEST(IsDigits, DigitsAloneAndAtLeastOne) {
  struct Case {
    std::string text;
    bool digits;
  } cases[] = {
      {"0", true},   {"0123456789", true}, {"", false},   {"-1", false}, {"+1", false},
      {" 1", false}, {"1 ", false},        {"1a", false}, {"/", false},  {":", false},
      {std::string("1\0", 2), false},      {"\xD9\xA1", false},  // an Arabic-Indic one in UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(vistrum::IsDigits(c.text), c.digits);
  }
}

TEST(WholeNumberIn, DigitsAloneInTheRange) {
  struct Case {
    std::string text;
    std::int64_t low, high, expected;
  } cases[] = {
      {"0", 0, 10, 0},           {"10", 0, 10, 10},           {"11", 0, 10, -1},
      {"007", 1, 10, 7},         {"0", 1, 10, -1},            {"999999999", 0, 999999999, 999999999},
      {"1000000000", 0, 2000000000, -1},  // ten digits
      {"", 0, 10, -1},           {" 5", 0, 10, -1},           {"5 ", 0, 10, -1},
      {"+5", 0, 10, -1},         {"-5", 0, 10, -1},           {"5.0", 0, 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(vistrum::WholeNumberIn(c.text, c.low, c.high), c.expected);
  }
}

TEST(ByteClasses, AsciiOnlyWhateverTheLocale) {
  struct Case {
    char c;
    bool blank, digit, letter;
  } cases[] = {
      {' ', true, false, false},    {'\t', true, false, false},   {'\r', false, false, false},
      {'\n', false, false, false}, {'\xA0', false, false, false}, {'0', false, true, false},
      {'9', false, true, false},   {'/', false, false, false},   {':', false, false, false},
      {'A', false, false, true},   {'z', false, false, true},    {'@', false, false, false},
      {'[', false, false, false},  {'`', false, false, false},   {'{', false, false, false},
      {'\xC4', false, false, false},  // Windows-1252 capital A with diaeresis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(vistrum::IsBlank(c.c), c.blank);
    EXPECT_EQ(vistrum::IsAsciiDigit(c.c), c.digit);
    EXPECT_EQ(vistrum::IsAsciiLetter(c.c), c.letter);
  }
}

TEST(Joined, TextsWithTheSeparatorBetween) {
  EXPECT_EQ(vistrum::Joined(std::vector<std::string>{}), "");
  EXPECT_EQ(vistrum::Joined(std::vector<std::string>{"144 MHz"}), "144 MHz");
  EXPECT_EQ(vistrum::Joined(std::set<std::string>{"432 MHz", "144 MHz", "1,3 GHz"}), "1,3 GHz, 144 MHz, 432 MHz");
  EXPECT_EQ(vistrum::Joined(std::vector<std::string>{"", "a", ""}, "|"), "|a|");
}

TEST(Counts, GroupsOfThreeAndTheSingular) {
  struct Case {
    std::uint64_t n;
    const char* grouped;
    const char* counted;
  } cases[] = {
      {0, "0", "0 stations"},
      {1, "1", "1 station"},
      {2, "2", "2 stations"},
      {999, "999", "999 stations"},
      {1000, "1,000", "1,000 stations"},
      {132177, "132,177", "132,177 stations"},
      {1000000, "1,000,000", "1,000,000 stations"},
      {18446744073709551615u, "18,446,744,073,709,551,615", "18,446,744,073,709,551,615 stations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(vistrum::GroupedNumber(c.n), c.grouped);
    EXPECT_EQ(vistrum::Counted(c.n, "station"), c.counted);
  }
  EXPECT_EQ(vistrum::Counted(1, "entry", "entries"), "1 entry");
  EXPECT_EQ(vistrum::Counted(3, "entry", "entries"), "3 entries");
}

TEST(UtcMinute, CivilMinutes) {
  // Expected values from `date -u -d ... +%s` divided by 60.
  struct Case {
    int year, month, day, hour, minute;
    std::int64_t expected;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0},
      {2016, 5, 7, 14, 0, 24377160},
      {2000, 2, 29, 23, 59, 15864479},
      {2024, 12, 31, 23, 59, 28928159},
      {2099, 12, 31, 23, 59, 68374079},
      {1900, 1, 1, 0, 0, -1},
      {2023, 2, 29, 0, 0, -1},
      {2100, 2, 28, 0, 0, -1},
      {2024, 13, 1, 0, 0, -1},
      {2024, 4, 31, 0, 0, -1},
      {2024, 4, 30, 24, 0, -1},
      {2024, 4, 30, 23, 60, -1},
      {2024, 0, 30, 0, 0, -1},
      {2024, 4, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(vistrum::UtcMinute(c.year, c.month, c.day, c.hour, c.minute), c.expected);
  }
}

TEST(UtcMinute, DayAndClockTextInvertIt) {
  struct Case {
    std::int64_t minute;
    const char* day;
    const char* clock;
  } cases[] = {
      {0, "19700101", "0000"},
      {24377160, "20160507", "1400"},
      {15864479, "20000229", "2359"},
      {15864480, "20000301", "0000"},
      {28928159, "20241231", "2359"},
      {68374079, "20991231", "2359"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minute);
    EXPECT_EQ(vistrum::UtcDayText(c.minute), c.day);
    EXPECT_EQ(vistrum::UtcClockText(c.minute), c.clock);
  }
}

}  // namespace
