// SPDX-License-Identifier: MIT
#include "tests/terminal/screen_checks.h"

#include <gtest/gtest.h>

#include "platform/base/cp437.h"
#include "tests/console/cp437_glyphs.h"
#include "tests/terminal/screen_dump.h"

// Runs the screen driver on a pseudo-terminal and compares two records of one picture: the
// snapshots in the driver's dump file and the cells libvterm holds. The dump grows while the
// driver runs, so a test reads it after the program has ended.
std::vector<CellScreen> ScenarioRun::Shots() const { return ReadSnapshots(dump); }

void StartScenario(ScenarioRun& run, const std::string& scenario, const std::string& arg,
                   PtyOptions options) {
  // The order is the driver's own argument order; any args the caller put in options are replaced.
  options.args = {scenario, run.dump};
  if (!arg.empty()) options.args.push_back(arg);
  StartOnPty(run.term, SCREEN_DRIVER, options);
}

std::string ModelText(const CellScreen& shot, int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) AppendUtf8(text, kCp437Glyphs[CellAt(shot, row, c).ch]);
  return text;
}

void ExpectTerminalShows(const PtyTerminal& term, const CellScreen& shot, int rows, int columns,
                         bool utf8) {
  for (int row = 0; row < rows; ++row) {
    std::string want;
    for (int c = 0; c < columns; ++c) {
      const std::uint8_t ch = CellAt(shot, row, c).ch;
      if (utf8) {
        AppendUtf8(want, kCp437Glyphs[ch]);
      } else {
        want += Cp437ToAscii(ch);
      }
    }
    EXPECT_EQ(CellsText(term, row, 0, columns), want) << "row " << row;
  }
}
