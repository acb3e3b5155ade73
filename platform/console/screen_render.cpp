// SPDX-License-Identifier: MIT
#include "platform/console/screen_render.h"

#include <algorithm>

#include "platform/base/cp437.h"

namespace {

// Colour numbers of the text modes (blue = 1, red = 4) in ECMA-48 order
// (red = 1, blue = 4).
constexpr std::array<int, 8> kColour = {0, 4, 2, 6, 1, 5, 3, 7};

void MoveCursor(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

void AddSizeNotice(std::string& out, ShownScreen& shown, int rows, int columns) {
  const std::string notice = SizeNotice(rows, columns);
  MoveCursor(out, rows - 1, 0);
  out += "\x1b[0;7m" + notice + "\x1b[0m\x1b[K";
  shown.attr = 0x07;
  shown.cursorRow = -1;
  shown.cursorColumn = -1;
  shown.noticeShown = true;
}

// The cells of the view (the top-left viewRows x viewColumns) that differ
// from what the terminal shows, each written where it stands.
void DrawChangedCells(std::string& out, ShownScreen& shown, const CellScreen& screen, int viewRows,
                      int viewColumns, int columns, bool utf8) {
  for (int row = 0; row < viewRows; ++row) {
    for (int column = 0; column < viewColumns; ++column) {
      const auto i = static_cast<std::size_t>(row * kScreenColumns + column);
      const Cell cell = screen.cells[i];
      if (shown.known[i] && shown.cells[i] == cell) continue;
      if (shown.cursorRow != row || shown.cursorColumn != column) MoveCursor(out, row, column);
      if (shown.attr != cell.attr) {
        out += RenditionOf(cell.attr);
        shown.attr = cell.attr;
      }
      if (utf8) {
        AppendUtf8(out, Cp437ToUnicode(cell.ch));
      } else {
        out += Cp437ToAscii(cell.ch);
      }
      shown.cells[i] = cell;
      shown.known[i] = true;
      shown.cursorRow = row;
      // After the last column a terminal waits to wrap: its position is then
      // not one we can count on.
      shown.cursorColumn = column + 1 < columns ? column + 1 : -1;
    }
  }
}

}  // namespace

void ForgetShown(ShownScreen& shown) { shown = ShownScreen{}; }

bool TooSmall(int rows, int columns) { return rows < kScreenRows || columns < kScreenColumns; }

std::string SizeNotice(int rows, int columns) {
  std::string notice = " This program needs an 80x25 terminal; this one is " +
                       std::to_string(columns) + "x" + std::to_string(rows) + ". ";
  notice.resize(std::min(notice.size(), static_cast<std::size_t>(std::max(columns, 0))));
  return notice;
}

std::string RenditionOf(std::uint8_t attr) {
  if (attr == 0x07) return "\x1b[0m";
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(fg < 8 ? 30 + kColour[fg] : 90 + kColour[fg - 8]);
  sgr += ';';
  sgr += std::to_string(40 + kColour[bg]);
  if (attr & 0x80) sgr += ";5";
  return sgr + "m";
}

std::string RenderChanges(ShownScreen& shown, const CellScreen& screen, int rows, int columns,
                          bool utf8, bool sizeNotice) {
  if (rows != shown.rows || columns != shown.columns) {
    // A resized terminal may have moved or lost what it showed.
    ForgetShown(shown);
    shown.rows = rows;
    shown.columns = columns;
  }
  const bool notice = sizeNotice && TooSmall(rows, columns);
  const int viewRows = std::min(notice ? rows - 1 : rows, kScreenRows);
  const int viewColumns = std::min(columns, kScreenColumns);
  std::string out;
  if (shown.noticeShown && !notice) {
    // Within the screen's rows the cells of the notice's line are unknown,
    // so drawn below; under them the line is blanked.
    if (rows > kScreenRows) {
      MoveCursor(out, rows - 1, 0);
      out += "\x1b[0m\x1b[2K";
      shown.attr = 0x07;
      shown.cursorRow = -1;
    }
    shown.noticeShown = false;
  }
  DrawChangedCells(out, shown, screen, viewRows, viewColumns, columns, utf8);
  if (notice && !shown.noticeShown) AddSizeNotice(out, shown, rows, columns);
  const bool inView = screen.row < viewRows && screen.column < viewColumns;
  const int wantShown = inView && screen.cursor.attr != kCursorHidden ? 1 : 0;
  if (inView && (shown.cursorRow != screen.row || shown.cursorColumn != screen.column)) {
    MoveCursor(out, screen.row, screen.column);
    shown.cursorRow = screen.row;
    shown.cursorColumn = screen.column;
  }
  if (shown.cursorShown != wantShown) {
    out += wantShown ? "\x1b[?25h" : "\x1b[?25l";
    shown.cursorShown = wantShown;
  }
  return out;
}
