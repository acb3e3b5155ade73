// SPDX-License-Identifier: MIT
// A program running on a real pseudo-terminal, with libvterm as the
// terminal that shows its output, for tests that look at rendered cells.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

struct PtyOptions {
  std::vector<std::string> args;
  int rows = 25;
  int columns = 80;
  std::string locale = "C.UTF-8";  // LC_ALL of the program
  std::string cwd;                 // the program's working directory, if set
  std::map<std::string, std::string> env;  // set on top of a cleared OS2_* environment
  std::string output;  // standard output: "" the terminal, "closed pipe", or a file (/dev/full)
  // Standard input: the terminal, or with pipeInput a pipe that holds input
  // and is then closed.
  bool pipeInput = false;
  std::string input;
  // Standard input: a pipe the test holds open and writes to (PtyTerminal::input).
  bool inputPipe = false;
  // The terminal takes the output one byte at a time, so that a test sees
  // every state between two bytes (the cursor's as each line appears).
  bool byteAtATime = false;
};

struct PtyTerminal {
  int pid = -1;
  int master = -1;
  int slave = -1;  // kept open, so that output stays readable after the end
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  bool byteAtATime = false;
  int input = -1;  // the writing end of the input pipe, with PtyOptions::inputPipe
  std::string unfed;  // read from the program, not yet given to the terminal
  termios modesBefore{};
  bool ended = false;
  int status = -1;  // exit status, or 128 + signal number
};

// The fixture of tests on a pseudo-terminal: skipped, with the reason, on a
// machine that has none to give (no /dev/pts) or hides the process states
// the tests wait for.
struct OnPty : ::testing::Test {
  void SetUp() override;
};

void StartOnPty(PtyTerminal& term, const std::string& program, const PtyOptions& options);
void ClosePty(PtyTerminal& term);

// Feeds the program's output to the terminal until done(term) is true, the
// program has ended and its output is read (then done is asked once more),
// or the overall deadline passes.
template <class Done>
bool PumpUntil(PtyTerminal& term, Done done,
               std::chrono::seconds deadline = std::chrono::seconds(20));
bool PumpOnce(PtyTerminal& term, int waitMs);  // false once the program ended and all is read

bool WaitForText(PtyTerminal& term, int row, int column, const std::string& text);
bool WaitForEnd(PtyTerminal& term);
// Reads the output until the program waits for a key: blocked in its poll
// of the terminal, with the wait's modes set.
bool WaitForKeyWait(PtyTerminal& term);
// Reads the output until the program is stopped by a signal.
bool WaitForStop(PtyTerminal& term);
void SendKeys(PtyTerminal& term, const std::string& bytes);
// Gives the pty and the terminal a new size (the program gets SIGWINCH).
void ResizePty(PtyTerminal& term, int rows, int columns);

// Cells as UTF-8 text; an empty cell reads as a blank.
std::string CellsText(const PtyTerminal& term, int row, int column, int count);
VTermScreenCell CellOf(const PtyTerminal& term, int row, int column);
VTermPos CursorOf(const PtyTerminal& term);
bool SameModes(const termios& a, const termios& b);
termios ModesNow(const PtyTerminal& term);

template <class Done>
bool PumpUntil(PtyTerminal& term, Done done, std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!done(term)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    if (!PumpOnce(term, 10)) return done(term);
  }
  return true;
}
