// SPDX-License-Identifier: MIT
#include "platform/console/cell_screen.h"

#include <algorithm>

CellScreen& Screen() {
  static CellScreen screen;
  return screen;
}

void ScrollCells(CellScreen& screen, int top, int left, int bottom, int right, int lines,
                 bool down, Cell fill) {
  const int height = bottom - top + 1;
  const int shift = std::min(lines, height);
  const int width = right - left + 1;
  auto copyRow = [&](int from, int to) {
    std::copy_n(&CellAt(screen, from, left), width, &CellAt(screen, to, left));
  };
  auto fillRow = [&](int row) { std::fill_n(&CellAt(screen, row, left), width, fill); };
  if (down) {
    for (int row = bottom; row >= top + shift; --row) copyRow(row - shift, row);
    for (int row = top; row < top + shift; ++row) fillRow(row);
  } else {
    for (int row = top; row <= bottom - shift; ++row) copyRow(row + shift, row);
    for (int row = bottom - shift + 1; row <= bottom; ++row) fillRow(row);
  }
}

void WriteCharCells(CellScreen& screen, int row, int column, std::uint8_t ch, int count) {
  const int start = row * kScreenColumns + column;
  const int stop = std::min(start + count, kScreenCells);
  for (int i = start; i < stop; ++i) screen.cells[static_cast<std::size_t>(i)].ch = ch;
}

namespace {

// The cursor has gone past the last column or the last row: go on at the
// next row, scrolling the whole screen when there is none.
void NextRow(CellScreen& screen) {
  screen.column = 0;
  if (screen.row < kScreenRows - 1) {
    ++screen.row;
  } else {
    ScrollCells(screen, 0, 0, kScreenRows - 1, kScreenColumns - 1, 1, false, kBlankCell);
  }
}

}  // namespace

void TeletypeWrite(CellScreen& screen, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    switch (byte) {
      case '\r':
        screen.column = 0;
        break;
      case '\n': {
        const int column = screen.column;
        NextRow(screen);
        screen.column = column;
        break;
      }
      case '\b':
        if (screen.column > 0) --screen.column;
        break;
      case '\t':
        screen.column = (screen.column / 8 + 1) * 8;
        if (screen.column >= kScreenColumns) NextRow(screen);
        break;
      case '\a':
        ++screen.bells;
        break;
      default:
        CellAt(screen, screen.row, screen.column).ch = byte;
        if (++screen.column >= kScreenColumns) NextRow(screen);
        break;
    }
  }
}
