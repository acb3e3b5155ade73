// SPDX-License-Identifier: MIT
// Code page 437, the character set of the cell screen, as the terminal
// shows it: Unicode glyphs in a UTF-8 locale, ASCII look-alikes otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The Unicode code point of a code page 437 byte (0x00 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte of a code point, if the page has it.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);
// A plain ASCII character that looks like the byte's glyph.
char Cp437ToAscii(std::uint8_t byte);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);
