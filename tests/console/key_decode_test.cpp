// SPDX-License-Identifier: MIT
// Bytes from a terminal into one key each.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/key_decode.h"

namespace {

// Feeds terminal bytes to DecodeKey and checks the key, the number of bytes it used and whether it
// was complete. Decode fixes the input as UTF-8; its second argument says whether more bytes may
// follow. If they may, an unfinished sequence is left incomplete; if not, the bytes at hand become
// one key.
DecodedKey Decode(const std::string& bytes, bool more = true) {
  return DecodeKey(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                   true, more);
}

struct KeyCase {
  const char* name;
  std::string bytes;
  // A ch of 0x00 or 0xE0 with a nonzero scan marks a key without a character, known by its scan
  // code alone.
  std::uint8_t ch, scan;
  // Bytes used, not bytes given: "Esc before Esc" uses one of two, and the last case three of
  // four.
  std::size_t length;
};

TEST(KeyDecode, EachSequenceIsOneKey) {
  // In the escape sequences the number after the semicolon is the modifier: 2 for Shift, 3 for
  // Alt, 5 for Ctrl. An unknown sequence is still used up whole, so its digits do not turn up as
  // typed keys.
  const KeyCase cases[] = {
      {"letter", "x", 'x', 0x2D, 1},
      {"shifted letter", "X", 'X', 0x2D, 1},
      {"Enter", "\r", 0x0D, 0x1C, 1},
      {"Backspace", "\x7f", 0x08, 0x0E, 1},
      {"Ctrl+A", "\x01", 0x01, 0x1E, 1},
      {"F1 (SS3)", "\x1bOP", 0x00, 0x3B, 3},
      {"F4 (SS3)", "\x1bOS", 0x00, 0x3E, 3},
      {"F1 (Linux console)", "\x1b[[A", 0x00, 0x3B, 4},
      {"F5", "\x1b[15~", 0x00, 0x3F, 5},
      {"F10", "\x1b[21~", 0x00, 0x44, 5},
      {"F12", "\x1b[24~", 0x00, 0x86, 5},
      {"Shift+F1", "\x1b[1;2P", 0x00, 0x54, 6},
      {"Alt+F12", "\x1b[24;3~", 0x00, 0x8C, 7},
      {"Up", "\x1b[A", 0xE0, 0x48, 3},
      {"Up (SS3)", "\x1bOA", 0xE0, 0x48, 3},
      {"Left", "\x1b[D", 0xE0, 0x4B, 3},
      {"Right", "\x1b[C", 0xE0, 0x4D, 3},
      {"Ctrl+Left", "\x1b[1;5D", 0xE0, 0x73, 6},
      {"Alt+Down", "\x1b[1;3B", 0x00, 0xA0, 6},
      {"Home", "\x1b[H", 0xE0, 0x47, 3},
      {"Delete", "\x1b[3~", 0xE0, 0x53, 4},
      {"Page Down", "\x1b[6~", 0xE0, 0x51, 4},
      {"unknown sequence", "\x1b[99~", 0x00, 0x00, 5},
      {"Alt+x", "\x1bx", 0x00, 0x2D, 2},
      {"Esc before Esc", "\x1b\x1b", 0x1B, 0x01, 1},
      {"UTF-8 letter in code page 437", "\xc3\xa9", 0x82, 0x00, 2},
      {"UTF-8 letter outside it", "\xe2\x82\xac", '?', 0x00, 3},
      {"key followed by another", "\x1b[Ax", 0xE0, 0x48, 3},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedKey d = Decode(c.bytes);
    ASSERT_TRUE(d.complete);
    EXPECT_EQ(d.key, (KeyCode{c.ch, c.scan}));
    EXPECT_EQ(d.length, c.length);
  }
}

TEST(KeyDecode, TheStartOfASequenceWaitsForTheRest) {
  for (const std::string bytes : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;5", "\x1b[[", "\xc3", "\xe2\x82"}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(Decode(bytes).complete);
    // Nothing more came: what is there is one key.
    const DecodedKey d = Decode(bytes, false);
    EXPECT_TRUE(d.complete);
    // All the bytes are used, so none of the broken sequence is left to be read as another key.
    EXPECT_EQ(d.length, bytes.size());
  }
}

TEST(KeyDecode, ALoneEscIsTheEscKey) {
  const DecodedKey d = Decode("\x1b", false);
  EXPECT_EQ(d.key, (KeyCode{0x1B, 0x01}));
}

TEST(KeyDecode, OutsideUtf8EachHighByteIsAKey) {
  // In UTF-8 these two bytes are one letter, U+00E9; with UTF-8 off, the first is a key by itself
  // and the second stays for the next call.
  const std::uint8_t bytes[] = {0xC3, 0xA9};
  const DecodedKey d = DecodeKey(bytes, false, true);
  ASSERT_TRUE(d.complete);
  EXPECT_EQ(d.length, 1u);
  EXPECT_EQ(d.key.ch, 0xC3);
}

}  // namespace
