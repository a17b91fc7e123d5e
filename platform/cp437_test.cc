// The code page 437 glyph table: against the table file, known codes, no
// control byte ever sent, the round trip of every code, and the typed
// pictures of control codes.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace platform {
namespace {

// The table of glyphs made by tools/make-cp437-table, committed beside this
// test: found from DIALZON_SOURCE (set by CTest) or from this file's own path.
std::string table_path() {
  if (const char* source = std::getenv("DIALZON_SOURCE")) {
    return std::string(source) + "/platform/cp437_table.tsv";
  }
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/') + 1) + "cp437_table.tsv";
}

std::string utf8_of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(Cp437, MatchesTheTableOfGlyphs) {
  std::ifstream in(table_path());
  ASSERT_TRUE(in) << "no table at " << table_path();
  int rows = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code_text, unicode_text, glyph;
    std::getline(fields, code_text, '\t');
    std::getline(fields, unicode_text, '\t');
    std::getline(fields, glyph);
    const int code = std::stoi(code_text);
    ASSERT_EQ(unicode_text.substr(0, 2), "U+") << line;
    const char32_t cp = std::stoul(unicode_text.substr(2), nullptr, 16);
    ASSERT_GE(code, 0);
    ASSERT_LE(code, 255);
    EXPECT_EQ(cp437_to_unicode(code), cp) << "code " << code;
    EXPECT_EQ(cp437_utf8(code), utf8_of(cp)) << "code " << code;
    if (!glyph.empty()) {
      EXPECT_EQ(cp437_utf8(code), glyph) << "code " << code;
    }
    EXPECT_EQ(code, rows) << "rows out of order";
    ++rows;
  }
  EXPECT_EQ(rows, 256);
}

TEST(Cp437, KnownCodes) {
  const struct {
    uint8_t code;
    char32_t cp;
    const char* utf8;
  } kCases[] = {
      {0, 0x0020, " "},           {1, 0x263A, "\u263A"},    {13, 0x266A, "\u266A"},
      {16, 0x25BA, "\u25BA"},     {32, 0x0020, " "},        {65, 0x0041, "A"},
      {126, 0x007E, "~"},         {127, 0x2302, "\u2302"},  {128, 0x00C7, "\u00C7"},
      {130, 0x00E9, "\u00E9"},    {152, 0x00FF, "\u00FF"},  {196, 0x2500, "\u2500"},
      {225, 0x00DF, "\u00DF"},    {254, 0x25A0, "\u25A0"},  {255, 0x00A0, "\u00A0"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(cp437_to_unicode(c.code), c.cp) << int(c.code);
    EXPECT_EQ(cp437_utf8(c.code), c.utf8) << int(c.code);
  }
}

TEST(Cp437, NeverSendsControlBytes) {
  for (int code = 0; code < 256; ++code) {
    std::string_view bytes = cp437_utf8(code);
    ASSERT_FALSE(bytes.empty()) << code;
    EXPECT_LE(bytes.size(), 3u) << code;
    for (unsigned char b : bytes) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << code;
  }
}

TEST(Cp437, RoundTripsEveryCodeButZero) {
  // 0 shares its blank with 32; every other code has a glyph of its own.
  for (int code = 1; code < 256; ++code) {
    std::optional<uint8_t> back = unicode_to_cp437(cp437_to_unicode(code));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(0)), 32);
}

TEST(Cp437, AsciiAndControlsMapToThemselves) {
  for (char32_t cp = 0; cp < 0x80; ++cp) EXPECT_EQ(unicode_to_cp437(cp), static_cast<uint8_t>(cp)) << int(cp);
}

TEST(Cp437, ReverseLookup) {
  const struct {
    char32_t cp;
    std::optional<uint8_t> code;
  } kCases[] = {
      {0x00FF, 152},         {0x00E9, 130},         {0x2500, 196},       {0x00A0, 255},
      {0x263A, 1},           {0x00A7, 21},          {0x2302, 127},       {0x25B6, 16},
      {0x25C0, 17},          {0x03B2, 225},         {0x03BC, 230},       {0x2126, 234},
      {0x00B5, 230},         {0x03A9, 234},         {0x20AC, std::nullopt}, {0x00F8, std::nullopt},
      {0x4E00, std::nullopt}, {0xFFFD, std::nullopt}, {0x1F600, std::nullopt},
      {0x00AD, std::nullopt}, {0x0080, std::nullopt}, {0x10FFFF, std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(unicode_to_cp437(c.cp), c.code) << std::hex << static_cast<uint32_t>(c.cp);
}

TEST(Cp437, TypedPicturesOfControlCodes) {
  // The pictures of literal codes are typed as their codes; those of command
  // codes are refused.
  for (int code = 1; code < 32; ++code) {
    const bool typable = std::find(std::begin(kTypablePictureCodes), std::end(kTypablePictureCodes),
                                   code) != std::end(kTypablePictureCodes);
    EXPECT_EQ(typed_cp437(cp437_to_unicode(code)),
              typable ? std::optional<uint8_t>(code) : std::nullopt)
        << code;
  }
  // The other drawings of 16 and 17 are typable too; the pilcrow (20) is not.
  EXPECT_EQ(typed_cp437(0x25B6), 16);
  EXPECT_EQ(typed_cp437(0x25C0), 17);
  EXPECT_EQ(typed_cp437(0x00B6), std::nullopt);
  for (int code = 127; code < 256; ++code) {
    EXPECT_EQ(typed_cp437(cp437_to_unicode(code)), code) << code;
  }
  EXPECT_EQ(typed_cp437(0x20AC), std::nullopt);
}

// Without UTF-8: ASCII stays itself, every code gives one printable ASCII
// byte, and exactly the box-drawing codes B3h-DAh go out as DEC special
// graphics, each as the line it looks most like.
TEST(Cp437, NarrowGlyphs) {
  for (int code = 0; code < 256; ++code) {
    const NarrowGlyph g = cp437_narrow(static_cast<uint8_t>(code));
    SCOPED_TRACE(code);
    EXPECT_GE(g.byte, 0x20);
    EXPECT_LE(g.byte, 0x7E);
    EXPECT_EQ(g.line_drawing, code >= 0xB3 && code <= 0xDA);
    if (code >= 0x20 && code <= 0x7E) {
      EXPECT_EQ(g.byte, code);
    }
    if (g.line_drawing) {
      EXPECT_NE(std::string("jklmnqtuvwx").find(g.byte), std::string::npos);
    }
  }
  const struct {
    uint8_t code;
    char byte;
  } kKnown[] = {
      {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xBF, 'k'},
      {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xC3, 't'}, {0xB4, 'u'},
      {0xC1, 'v'}, {0xC2, 'w'}, {0xC5, 'n'}, {0xCE, 'n'}, {0x82, 'e'}, {0x9A, 'U'}, {0xA4, 'n'},
      {0xE1, 'B'}, {0xE3, 'p'}, {0xF1, '+'}, {0xDB, '#'}, {0xB0, ':'}, {0x10, '>'}, {0x18, '^'},
      {0x00, ' '}, {0xFF, ' '}, {0x7F, '^'},
  };
  for (const auto& k : kKnown) EXPECT_EQ(cp437_narrow(k.code).byte, k.byte) << int(k.code);
}

}  // namespace
}  // namespace platform
