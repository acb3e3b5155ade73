// SPDX-License-Identifier: MIT
// Turning the bytes a terminal sends for one key into the character byte
// and scan code of a PC keyboard. Cursor and function keys arrive as
// escape sequences (CSI or SS3, with or without a modifier parameter) and
// give the two-byte codes: character 0x00 or 0xE0 and a scan code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct KeyCode {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool operator==(const KeyCode&) const = default;
};

struct DecodedKey {
  bool complete = false;   // false: the bytes so far may be the start of a longer key
  std::size_t length = 0;  // bytes that make up the key
  KeyCode key;
};

// Decodes the key at the start of bytes (not empty). With more set, the
// caller may still receive bytes; without it, whatever has arrived is
// taken as one key (a lone ESC is the Esc key).
DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool utf8, bool more);
