// SPDX-License-Identifier: MIT
// The 25x80 cell screen that the video services draw on: a character byte
// (code page 437) and an attribute byte per cell, the cursor position and
// the cursor type. The terminal shows a copy of it (terminal.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kScreenCells = kScreenRows * kScreenColumns;

struct Cell {
  std::uint8_t ch = 0x20;
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

constexpr Cell kBlankCell{0x20, 0x07};
constexpr std::uint16_t kCursorHidden = 0xFFFF;

// Start and end scan line, width, attribute (0 visible, 0xFFFF hidden).
struct CursorShape {
  std::uint16_t start = 14;
  std::uint16_t end = 15;
  std::uint16_t width = 1;
  std::uint16_t attr = 0;
};

struct CellScreen {
  std::array<Cell, kScreenCells> cells{};
  int row = 0;
  int column = 0;
  CursorShape cursor;
  int bells = 0;  // BEL bytes written since the terminal last rang them
};

// The process-wide screen of the console.
CellScreen& Screen();

inline Cell& CellAt(CellScreen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>(row * kScreenColumns + column)];
}
inline const Cell& CellAt(const CellScreen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>(row * kScreenColumns + column)];
}

// Moves the rectangle rows top..bottom, columns left..right by lines rows
// (up, or down when down is set) and fills the rows that open up with fill.
// The caller keeps the rectangle inside the screen; lines of the
// rectangle's height or more blank all of it.
void ScrollCells(CellScreen& screen, int top, int left, int bottom, int right, int lines,
                 bool down, Cell fill);
// Writes ch count times from row, column on, going on at the start of the
// next row and stopping at the end of the screen; attributes stay.
void WriteCharCells(CellScreen& screen, int row, int column, std::uint8_t ch, int count);
// Teletype output at the cursor: CR, LF, BS, TAB and BEL act, every other
// byte is a glyph; after column 79 output goes on at the next row, and an
// LF or a wrap on the last row scrolls the screen up.
void TeletypeWrite(CellScreen& screen, std::span<const std::uint8_t> bytes);
