// SPDX-License-Identifier: MIT
// The installers' console library on the 25x80 cell screen: clearing,
// cursor position and visibility, frames, the banner, text pages, direct
// console output and the key wait.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum FrameStyle : std::int16_t { Single = 1, Double = 2 };

// A page of lines; the page ends at the first empty line (or the span's end).
using TextPage = std::span<const std::string_view>;

constexpr std::string_view ReleaseLabel = " Release 2.05 ";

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
void ShowBanner(std::string_view title);
void ShowTextPage(TextPage page);
int ConsoleWrite(std::string_view text);
int PressAnyKey(std::string_view message);
