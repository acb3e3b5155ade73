// SPDX-License-Identifier: MIT
// The three full screens of the installer: the introduction, which waits
// for a key, and the closing screens after success and after failure.
#pragma once

#include <string_view>

constexpr std::string_view InstallTitle = " QUORVEL OS2 HARD DISK INSTALLATION ";

void ShowIntroScreen();
void ShowSuccessScreen();
void ShowFailureScreen();
