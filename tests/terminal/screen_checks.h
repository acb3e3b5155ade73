// SPDX-License-Identifier: MIT
// Checks shared by the terminal tests: running a driver scenario on a
// pseudo-terminal and comparing the terminal with the cell screen.
#pragma once

#include <string>
#include <vector>

#include "platform/console/cell_screen.h"
#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"

struct ScenarioRun {
  TempDir dir;
  PtyTerminal term;
  std::string dump;
  ScenarioRun() : dump((dir.path / "cells").string()) {}
  ~ScenarioRun() { ClosePty(term); }
  std::vector<CellScreen> Shots() const;
};

// Starts the screen driver with a scenario (and its argument) on a pty.
void StartScenario(ScenarioRun& run, const std::string& scenario, const std::string& arg = "",
                   PtyOptions options = {});
// The cells of the screen as UTF-8 (code page 437 glyphs).
std::string ModelText(const CellScreen& shot, int row, int column, int count);
// Every cell of the terminal's top-left rows x columns shows the screen's
// glyph (as Unicode, or its look-alike outside UTF-8).
void ExpectTerminalShows(const PtyTerminal& term, const CellScreen& shot, int rows = 25,
                         int columns = 80, bool utf8 = true);
