// SPDX-License-Identifier: MIT
// Turning changes of the cell screen into ECMA-48 output for a terminal:
// only the cells that differ from what the terminal shows are sent, into
// its top-left 25x80 cells, clipped to its size.
#pragma once

#include <array>
#include <string>

#include "platform/console/cell_screen.h"

// What the terminal is known to show.
struct ShownScreen {
  std::array<Cell, kScreenCells> cells{};
  std::array<bool, kScreenCells> known{};  // false: the terminal's content is not ours
  int rows = 0;                            // terminal size at the last render
  int columns = 0;
  int cursorRow = -1;                      // terminal cursor, -1 when unknown
  int cursorColumn = -1;
  int attr = -1;                           // current rendition, -1 when unknown
  int cursorShown = -1;                    // 0 hidden, 1 shown, -1 unknown
  bool noticeShown = false;                // the last line holds the size notice
};

// Everything is unknown: the next render sends every cell in view.
void ForgetShown(ShownScreen& shown);
// The output that makes a terminal of rows x columns show screen (cells,
// cursor position and visibility), given what it shows now; updates shown.
// With sizeNotice, a terminal smaller than 25x80 shows on its last line,
// in place of the screen's cells, that the program needs 80x25.
std::string RenderChanges(ShownScreen& shown, const CellScreen& screen, int rows, int columns,
                          bool utf8, bool sizeNotice);
// A terminal smaller than the screen (25x80) gives its last line, while the
// program runs, to SizeNotice: the notice's text, cut to the width.
bool TooSmall(int rows, int columns);
std::string SizeNotice(int rows, int columns);
// The rendition of an attribute byte: colours of the colour text modes,
// 0x07 as the terminal's default colours.
std::string RenditionOf(std::uint8_t attr);
