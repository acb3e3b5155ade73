// SPDX-License-Identifier: MIT
#include "console/screen_primitives.h"

#include <array>

#include "platform/console/vio_calls.h"

namespace {

// Draws on the character screen through the Vio calls, with rows and columns counted from 0.
// DrawBox splits a frame into rows and runs; PutRun places the cursor, and RepeatChar reads that
// position back to learn where to write. Clearing is a scroll that fills the whole screen with
// kBlank. Drawing a frame moves the cursor, so callers set it again before printing text.
constexpr VioCell kBlank = {0x20, 0x07};

// The seven characters of a frame style in the order DrawBox draws them:
// the top row's left corner, edge and right corner, the bottom row's left
// corner, edge and right corner, then the side of every row between.
struct FrameChars {
  std::uint8_t topLeft, topEdge, topRight, bottomLeft, bottomEdge, bottomRight, side;
};
constexpr FrameChars kSingleFrame{0xDA, 0xC4, 0xBF, 0xC0, 0xC4, 0xD9, 0xB3};
constexpr FrameChars kDoubleFrame{0xC9, 0xCD, 0xBB, 0xC8, 0xCD, 0xBC, 0xBA};

// One piece of a frame row: cursor to the cell, then the character count times.
void PutRun(std::int16_t row, std::int16_t column, std::uint8_t ch, std::int16_t count) {
  SetCursorPos(row, column);
  RepeatChar(ch, count);
}

void FrameRow(std::int16_t row, std::int16_t left, std::int16_t right, std::uint8_t first,
              std::uint8_t edge, std::uint8_t last) {
  PutRun(row, left, first, 1);
  // The corners take one cell each: columns 0 and 79 leave 78 for the edge. Adjacent columns leave
  // 0, which RepeatChar ignores.
  PutRun(row, static_cast<std::int16_t>(left + 1), edge,
         static_cast<std::int16_t>(right - left - 1));
  PutRun(row, right, last, 1);
}

}  // namespace

int ScrollWindow(std::int16_t lines, std::int16_t top, std::int16_t left, std::int16_t bottom,
                 std::int16_t right, std::int16_t down) {
  const std::int16_t height = static_cast<std::int16_t>(bottom - top + 1);
  if (lines == 0) {
    // 0 asks for a blank window; 25 is the full screen height, so no row of any window on the
    // screen survives.
    lines = 25;
  } else if (lines > height) {
    lines = height;
  }
  const auto n = static_cast<std::uint16_t>(lines);
  const auto t = static_cast<std::uint16_t>(top);
  const auto l = static_cast<std::uint16_t>(left);
  const auto b = static_cast<std::uint16_t>(bottom);
  const auto r = static_cast<std::uint16_t>(right);
  return down == 0 ? VioScrollUp(t, l, b, r, n, kBlank, 0) : VioScrollDn(t, l, b, r, n, kBlank, 0);
}

int ClearScreen() { return ScrollWindow(0, 0, 0, 24, 79, 0); }

void ClearAndHome() {
  ClearScreen();
  SetCursorPos(0, 0);
}

int SetCursorPos(std::int16_t row, std::int16_t column) {
  return VioSetCurPos(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column), 0);
}

int SetCursorHidden(std::int16_t hidden) {
  VIOCURSORINFO info{};
  // Reading the current type first keeps the cursor's shape, since setting it writes the whole
  // structure back.
  VioGetCurType(&info, 0);
  info.attr = hidden != 0 ? 0xFFFF : 0;
  return VioSetCurType(&info, 0);
}

void ShowCursor() { SetCursorHidden(0); }

void RepeatChar(std::uint8_t ch, std::int16_t count) {
  // Without this check a negative count would turn into a huge unsigned one: -1 becomes 65535.
  if (count <= 0) return;
  std::uint16_t row = 0;
  std::uint16_t column = 0;
  VioGetCurPos(&row, &column, 0);
  VioWrtNChar(ch, static_cast<std::uint16_t>(count), row, column, 0);
}

int DrawBox(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
            std::int16_t style) {
  const FrameChars& f = style == Double ? kDoubleFrame : kSingleFrame;
  FrameRow(top, left, right, f.topLeft, f.topEdge, f.topRight);
  FrameRow(bottom, left, right, f.bottomLeft, f.bottomEdge, f.bottomRight);
  // The corner rows are already drawn, so the sides fill just the rows between: 1..21 for a box
  // from 0 to 22.
  for (std::int16_t row = static_cast<std::int16_t>(top + 1); row < bottom; ++row) {
    PutRun(row, left, f.side, 1);
    PutRun(row, right, f.side, 1);
  }
  return 0;
}
