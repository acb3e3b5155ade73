// SPDX-License-Identifier: MIT
#include "platform/console/vio_calls.h"

#include <algorithm>

#include "platform/console/cell_screen.h"
#include "platform/os2/dos_files.h"
#include "platform/signals/dos_signals.h"
#include "platform/process/std_streams.h"
#include "platform/console/terminal.h"

namespace {

// Both scroll directions end here. Only bottom and right are clipped: bottom 0xFFFF becomes 24,
// while top 25, or top 10 with bottom 5, gives ERROR_VIO_ROW. The rows are checked before the
// columns, so a rectangle wrong in both reports the row.
std::uint16_t Scroll(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                     std::uint16_t right, std::uint16_t lines, VioCell cell, bool down) {
  // A pending break runs before anything changes, so a handler that does not return leaves the
  // cells as they were.
  DeliverPendingBreak();
  const int lastRow = std::min<int>(bottom, kScreenRows - 1);
  const int lastColumn = std::min<int>(right, kScreenColumns - 1);
  if (top > lastRow) return ERROR_VIO_ROW;
  if (left > lastColumn) return ERROR_VIO_COL;
  // Taken over only after the checks, so a rejected rectangle leaves the terminal alone; it must
  // precede PresentScreen, which draws nothing on a terminal not yet taken over.
  if (!ConsoleEngage()) return ERROR_VIO_DETACHED;
  ScrollCells(Screen(), top, left, lastRow, lastColumn, lines, down, Cell{cell[0], cell[1]});
  PresentScreen();
  return NO_ERROR;
}

}  // namespace

std::uint16_t VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                          std::uint16_t right, std::uint16_t lines, VioCell cell, HVIO) {
  return Scroll(top, left, bottom, right, lines, cell, false);
}

std::uint16_t VioScrollDn(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                          std::uint16_t right, std::uint16_t lines, VioCell cell, HVIO) {
  return Scroll(top, left, bottom, right, lines, cell, true);
}

std::uint16_t VioSetCurPos(std::uint16_t row, std::uint16_t column, HVIO) {
  DeliverPendingBreak();
  // The parameters are unsigned, so the upper bound is the whole check: row 24 passes, 25 does
  // not.
  if (row >= kScreenRows) return ERROR_VIO_ROW;
  if (column >= kScreenColumns) return ERROR_VIO_COL;
  if (!ConsoleEngage()) return ERROR_VIO_DETACHED;
  Screen().row = row;
  Screen().column = column;
  PresentScreen();
  return NO_ERROR;
}

// Answers from the cell screen without asking the terminal, so it succeeds even with no console.
std::uint16_t VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVIO) {
  *row = static_cast<std::uint16_t>(Screen().row);
  *column = static_cast<std::uint16_t>(Screen().column);
  return NO_ERROR;
}

std::uint16_t VioGetCurType(VIOCURSORINFO* info, HVIO) {
  const CursorShape& c = Screen().cursor;
  *info = VIOCURSORINFO{c.start, c.end, c.width, c.attr};
  return NO_ERROR;
}

std::uint16_t VioSetCurType(const VIOCURSORINFO* info, HVIO) {
  DeliverPendingBreak();
  // Just 0 and 0xFFFF pass; another value is refused before the stored shape changes.
  if (info->attr != 0 && info->attr != kCursorHidden) return ERROR_VIO_INVALID_PARMS;
  // The cursor's look alone does not take the terminal over: a program
  // that prints plain lines may show its cursor without drawing a screen.
  if (!ConsoleAvailable()) return ERROR_VIO_DETACHED;
  // The shape is kept even while the terminal is not taken over; PresentScreen then sends nothing,
  // and the first picture after ConsoleEngage applies its visibility.
  Screen().cursor = CursorShape{info->yStart, info->cEnd, info->cx, info->attr};
  PresentScreen();
  return NO_ERROR;
}

std::uint16_t VioWrtNChar(std::uint8_t ch, std::uint16_t times, std::uint16_t row,
                          std::uint16_t column, HVIO) {
  DeliverPendingBreak();
  if (row >= kScreenRows) return ERROR_VIO_ROW;
  if (column >= kScreenColumns) return ERROR_VIO_COL;
  if (!ConsoleEngage()) return ERROR_VIO_DETACHED;
  WriteCharCells(Screen(), row, column, ch, times);
  PresentScreen();
  return NO_ERROR;
}

std::uint16_t VioWrtTTY(std::span<const std::uint8_t> text, HVIO) {
  DeliverPendingBreak();
  // Here a missing console is no error in itself: the caller gets the stream write's return code,
  // not ERROR_VIO_DETACHED.
  if (!ConsoleEngage()) {
    // No console: the bytes join standard output, after what it holds.
    return StreamWriteTeletype(text);
  }
  TeletypeWrite(Screen(), text);
  PresentScreen();
  return NO_ERROR;
}
