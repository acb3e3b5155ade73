// SPDX-License-Identifier: MIT
// The video services of our OS/2 stand-in, on the 25x80 cell screen of the
// console. Every call takes the screen handle (0, the default screen) and
// returns an OS/2 return code. Without a console the calls that change the
// screen have no effect and return ERROR_VIO_DETACHED, except VioWrtTTY,
// whose bytes then go to standard output unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <span>

using HVIO = std::uint16_t;

constexpr std::uint16_t ERROR_VIO_ROW = 358;
constexpr std::uint16_t ERROR_VIO_COL = 359;
constexpr std::uint16_t ERROR_VIO_INVALID_PARMS = 421;
constexpr std::uint16_t ERROR_VIO_DETACHED = 465;

// Start and end scan line, width, attribute (0 visible, 0xFFFF hidden).
struct VIOCURSORINFO {
  std::uint16_t yStart;
  std::uint16_t cEnd;
  std::uint16_t cx;
  std::uint16_t attr;
};

// Character and attribute of one cell, as the scroll calls fill with.
using VioCell = std::array<std::uint8_t, 2>;

// Scroll rows top..bottom, columns left..right by lines rows and fill the
// rows that open up with cell; lines of the rectangle's height or more
// (0xFFFF among them) blank all of it. Rows past 24 and columns past 79
// are cut off.
std::uint16_t VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                          std::uint16_t right, std::uint16_t lines, VioCell cell, HVIO vio);
std::uint16_t VioScrollDn(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                          std::uint16_t right, std::uint16_t lines, VioCell cell, HVIO vio);
std::uint16_t VioSetCurPos(std::uint16_t row, std::uint16_t column, HVIO vio);
std::uint16_t VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVIO vio);
std::uint16_t VioGetCurType(VIOCURSORINFO* info, HVIO vio);
std::uint16_t VioSetCurType(const VIOCURSORINFO* info, HVIO vio);
// Writes ch times times from row, column on, continuing on the next rows
// and stopping at the end of the screen; attributes and cursor stay.
std::uint16_t VioWrtNChar(std::uint8_t ch, std::uint16_t times, std::uint16_t row,
                          std::uint16_t column, HVIO vio);
// Teletype output at the cursor (cell_screen.h has the rules).
std::uint16_t VioWrtTTY(std::span<const std::uint8_t> text, HVIO vio);
