// SPDX-License-Identifier: MIT
#include "console/installer_screens.h"

#include <array>

#include "console/banner_pages.h"
#include "console/console_output.h"
#include "console/screen_primitives.h"

namespace {

using namespace std::literals;

// Line 1 of each page begins with the byte 0x04, a diamond.
constexpr std::array IntroPage = {
    " "sv,
    "\x04 The Quorvel Devaro Disk I contains the programs needed"sv,
    "  to install the Devaro on your standalone computer.  For"sv,
    "  your hard disk system, the programs on Disk I will automatically"sv,
    "  create a new dvaro subdirectory on the disk and will copy all the"sv,
    "  files you'll need to use the Devaro."sv,
    " "sv,
    ""sv,
};

// Blank lines hold one space because ShowTextPage stops at the first empty entry, which here
// closes the page.
constexpr std::array SuccessPage = {
    " "sv,
    "\x04 Quorvel Devaro has been successfully installed."sv,
    " "sv,
    ""sv,
};

constexpr std::array FailurePage = {
    " "sv,
    "\x04 Quorvel Devaro Installation UNSUCCESSFUL!"sv,
    " "sv,
    ""sv,
};

// The banner has to come first, since it clears the screen. The cursor ends on row 23, below the
// frame's bottom row 22, so later output does not overwrite the box.
void ShowScreen(TextPage page) {
  ShowBanner(InstallTitle);
  ShowTextPage(page);
  SetCursorPos(23, 0);
}

}  // namespace

void ShowIntroScreen() {
  ShowScreen(IntroPage);
  PressAnyKey("");
}

// Returns without waiting for a key, unlike the introduction.
void ShowSuccessScreen() { ShowScreen(SuccessPage); }

// Wipes the screen, so dvsetup waits for a key before the call to let the error report be read.
void ShowFailureScreen() { ShowScreen(FailurePage); }
