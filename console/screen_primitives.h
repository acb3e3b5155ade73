// SPDX-License-Identifier: MIT
// The installers' screen primitives on the 25x80 cell screen: scrolling and
// clearing, cursor position and visibility, repeated characters and frames.
#pragma once

#include <cstdint>

enum FrameStyle : std::int16_t { Single = 1, Double = 2 };

int ScrollWindow(std::int16_t lines, std::int16_t top, std::int16_t left, std::int16_t bottom,
                 std::int16_t right, std::int16_t down);
int ClearScreen();
void ClearAndHome();
int SetCursorPos(std::int16_t row, std::int16_t column);
int SetCursorHidden(std::int16_t hidden);
void ShowCursor();
void RepeatChar(std::uint8_t ch, std::int16_t count);
int DrawBox(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
            std::int16_t style);
