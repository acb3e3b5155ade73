// SPDX-License-Identifier: MIT
#include "console/banner_pages.h"

#include <string>

#include "common/files/output.h"
#include "console/screen_primitives.h"

// Draws a framed banner on a cleared screen and then prints text lines inside it, placing the
// cursor before each piece of text.
void ShowBanner(std::string_view title) {
  ClearScreen();
  DrawBox(0, 0, 22, 79, Double);
  const auto length = static_cast<std::int16_t>(title.size());
  // Centres the title in the top edge: 36 characters start at column (80 - 36) / 2 = 22. A title
  // of 80 or more starts at column 0.
  SetCursorPos(0, static_cast<std::int16_t>(length < 80 ? (80 - length) / 2 : 0));
  PrintOut(std::string(title) + "\n");
  SetCursorPos(22, 33);
  PrintOut(std::string(ReleaseLabel) + "\n");
}

void ShowTextPage(TextPage page) {
  for (std::size_t i = 0; i < page.size() && !page[i].empty(); ++i) {
    // Entry 0 goes to row 1, just below the frame's top edge.
    SetCursorPos(static_cast<std::int16_t>(i + 1), 2);
    PrintOut(page[i]);
  }
}
