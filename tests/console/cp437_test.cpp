// SPDX-License-Identifier: MIT
// The code page 437 tables of the terminal.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/base/cp437.h"
#include "tests/console/cp437_glyphs.h"

namespace {

// Checks the conversions from code page 437 bytes to Unicode and ASCII, the way back from Unicode,
// and the UTF-8 encoder. The tests share no state: two compare with fixed glyphs or a second
// table, the others check properties over the byte range or short samples.
TEST(Cp437, EveryByteHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as a space, just as 0x20 does, and so has no glyph of its
  // own to map back.
  for (int b = 1; b < 256; ++b) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " repeats U+" << std::hex << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(UnicodeToCp437(cp), b);
  }
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
}

TEST(Cp437, GlyphsOfTheScreens) {
  const std::pair<std::uint8_t, char32_t> glyphs[] = {
      {0x04, U'\u2666'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xBB, U'\u2557'},
      {0xBA, U'\u2551'}, {0xC8, U'\u255A'}, {0xBC, U'\u255D'}, {0xDA, U'\u250C'},
      {0xC4, U'\u2500'}, {0xBF, U'\u2510'}, {0xB3, U'\u2502'}, {0xC0, U'\u2514'},
      {0xD9, U'\u2518'}, {0x82, U'\u00E9'}, {0xE1, U'\u00DF'}, {0x41, U'A'},
  };
  for (auto [byte, cp] : glyphs) EXPECT_EQ(Cp437ToUnicode(byte), cp) << int{byte};
}

TEST(Cp437, AllGlyphsAsAnotherSourceHasThem) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<std::uint8_t>(b))),
              std::uint32_t{kCp437Glyphs[static_cast<std::size_t>(b)]})
        << "byte 0x" << std::hex << b;
  }
}

TEST(Cp437, AsciiLookAlikesArePrintable) {
  for (int b = 0; b < 256; ++b) {
    const char c = Cp437ToAscii(static_cast<std::uint8_t>(b));
    // The range is 0x20 to 0x7E; 0x7F is the DEL control code.
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
  }
  EXPECT_EQ(std::string({Cp437ToAscii(0xC9), Cp437ToAscii(0xCD), Cp437ToAscii(0xBA),
                         Cp437ToAscii(0x04), Cp437ToAscii(0x82)}),
            "+=|*e");
}

TEST(Cp437, Utf8Encoding) {
  std::string out;
  // AppendUtf8 adds to out, so the three results line up: 1 byte for U+0041, 2 for U+00E9 and 3
  // for U+2554.
  for (char32_t cp : {U'A', U'\u00E9', U'\u2554'}) AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x95\x94");
}

}  // namespace
