// SPDX-License-Identifier: MIT
#include "platform/console/key_decode.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/base/cp437.h"

using namespace std::literals;

namespace {

// The cursor keys, then F1 to F12.
enum NamedKey { Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete, F1 };
constexpr int kCursorKeys = F1;

struct Scans {
  std::uint8_t plain, shift, ctrl, alt;
};

// The scan codes are the PC keyboard's, as KbdCharIn returns them on
// OS/2: a key's number in scan code set 1 (its make code: Up 0x48, F1
// 0x3B) where that alone tells the key, and the extended codes of the PC
// keyboard BIOS of the 101-key keyboard where a modifier changes it (Shift,
// Ctrl and Alt with a function key, Ctrl and Alt with a cursor key, F11
// and F12).
constexpr std::array<Scans, kCursorKeys + 12> kScans = {{
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4B, 0x4B, 0x73, 0x9B},
    {0x4D, 0x4D, 0x74, 0x9D}, {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
}};

// The characters of the main keys of a US keyboard, indexed by their scan
// code of set 1 (Esc 0x01, "1" 0x02, ... Space 0x39).
constexpr std::string_view kPlainKeys =
    "\0\x1b" "1234567890-=" "\b\t" "qwertyuiop[]" "\r\0" "asdfghjkl;'`" "\0\\"
    "zxcvbnm,./" "\0*\0 "sv;
constexpr std::string_view kShiftedKeys =
    "\0\x1b" "!@#$%^&*()_+" "\b\t" "QWERTYUIOP{}" "\r\0" "ASDFGHJKL:\"~" "\0|"
    "ZXCVBNM<>?" "\0*\0 "sv;
static_assert(kPlainKeys.size() == 0x3A && kShiftedKeys.size() == 0x3A);

std::uint8_t ScanOf(std::uint8_t ch) {
  if (ch == 0) return 0x03;  // Ctrl+2
  for (std::string_view keys : {kPlainKeys, kShiftedKeys}) {
    const std::size_t at = keys.find(static_cast<char>(ch), 1);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(at);
  }
  if (ch <= 0x1A) return ScanOf(static_cast<std::uint8_t>('a' + ch - 1));  // Ctrl+letter
  return 0;
}

// The character byte and scan code of a cursor or function key with its
// modifiers; modifier is the sequence's parameter: 1 + (1 Shift, 2 Alt,
// 4 Ctrl).
KeyCode NamedKeyCode(int key, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  const Scans& s = kScans[static_cast<std::size_t>(key)];
  const std::uint8_t lead = key < kCursorKeys ? 0xE0 : 0x00;
  if (bits & 2) return {0x00, s.alt};
  if (bits & 4) return {lead, s.ctrl};
  if (bits & 1) return {lead, s.shift};
  return {lead, s.plain};
}

KeyCode TildeKey(int number, int modifier) {
  switch (number) {
    case 1: case 7: return NamedKeyCode(Home, modifier);
    case 2: return NamedKeyCode(Insert, modifier);
    case 3: return NamedKeyCode(Delete, modifier);
    case 4: case 8: return NamedKeyCode(End, modifier);
    case 5: return NamedKeyCode(PageUp, modifier);
    case 6: return NamedKeyCode(PageDown, modifier);
    case 23: case 24: return NamedKeyCode(F1 + 10 + number - 23, modifier);
    default: break;
  }
  if (number >= 11 && number <= 15) return NamedKeyCode(F1 + number - 11, modifier);
  if (number >= 17 && number <= 21) return NamedKeyCode(F1 + 5 + number - 17, modifier);
  return {};
}

KeyCode SequenceKey(std::uint8_t final, int first, int modifier) {
  // Final bytes paired with kKeys: A Up, B Down, D Left, C Right, ...
  constexpr std::string_view kFinals = "ABDCHFPQRS";
  constexpr std::array<int, 10> kKeys = {Up, Down, Left, Right, Home, End, F1, F1 + 1,
                                         F1 + 2, F1 + 3};
  if (final == '~') return TildeKey(first, modifier);
  if (final == 'Z') return {0x00, 0x0F};  // Shift+Tab
  const std::size_t at = kFinals.find(static_cast<char>(final));
  if (at == std::string_view::npos) return {};
  return NamedKeyCode(kKeys[at], modifier);
}

// A key whose bytes have all come: the first length bytes make key.
DecodedKey CompleteKey(std::size_t length, KeyCode key) { return {true, length, key}; }

// bytes: ESC, then '[' (CSI) or 'O' (SS3), parameters and a final byte.
DecodedKey DecodeSequence(std::span<const std::uint8_t> bytes, bool more) {
  const std::size_t size = bytes.size();
  if (bytes[1] == '[' && size > 2 && bytes[2] == '[') {
    // ESC [ [ A..E: F1..F5 of the Linux console.
    if (size < 4) return more ? DecodedKey{} : CompleteKey(size, {});
    const std::uint8_t f = bytes[3];
    return CompleteKey(4, f >= 'A' && f <= 'E' ? NamedKeyCode(F1 + f - 'A', 0) : KeyCode{});
  }
  std::array<int, 2> params{0, 0};
  std::size_t p = 0;
  std::size_t i = 2;
  for (; i < size; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      if (p < params.size()) params[p] = std::min(params[p] * 10 + (b - '0'), 9999);
    } else if (b == ';') {
      ++p;
    } else if (b < 0x20 || b > 0x3F) {
      break;
    }
  }
  if (i == size) return more ? DecodedKey{} : CompleteKey(size, {});
  const std::uint8_t final = bytes[i];
  if (final < 0x40 || final > 0x7E) return CompleteKey(i, {});  // broken off: what came is one key
  // SS3 carries a modifier as its only parameter (ESC O 5 P).
  const int modifier = p > 0 ? params[1] : bytes[1] == 'O' ? params[0] : 0;
  return CompleteKey(i + 1, SequenceKey(final, params[0], modifier));
}

DecodedKey DecodeUtf8(std::span<const std::uint8_t> bytes, bool more) {
  const std::uint8_t lead = bytes[0];
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t codePoint = lead & (0x7F >> need);
  std::size_t n = 1;
  while (n < need && n < bytes.size() && (bytes[n] & 0xC0) == 0x80) {
    codePoint = (codePoint << 6) | (bytes[n] & 0x3F);
    ++n;
  }
  if (n < need && n == bytes.size() && more) return {};
  if (n < need) return CompleteKey(n, {'?', 0});
  return CompleteKey(n, {UnicodeToCp437(codePoint).value_or('?'), 0});
}

}  // namespace

DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool utf8, bool more) {
  const std::uint8_t b0 = bytes[0];
  if (b0 == 0x1B) {
    if (bytes.size() == 1) return more ? DecodedKey{} : CompleteKey(1, {0x1B, 0x01});
    if (bytes[1] == '[' || bytes[1] == 'O') return DecodeSequence(bytes, more);
    if (bytes[1] == 0x1B) return CompleteKey(1, {0x1B, 0x01});
    // ESC before a key is that key with Alt: character 0 and its scan code.
    const DecodedKey rest = DecodeKey(bytes.subspan(1), utf8, more);
    if (!rest.complete) return rest;
    return CompleteKey(rest.length + 1, {0x00, rest.key.scan});
  }
  if (b0 == 0x7F) return CompleteKey(1, {0x08, 0x0E});  // the Backspace key
  if (utf8 && b0 >= 0xC2 && b0 <= 0xF4) return DecodeUtf8(bytes, more);
  return CompleteKey(1, {b0, ScanOf(b0)});
}
