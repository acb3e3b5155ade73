// SPDX-License-Identifier: MIT
// Running a real program binary in a directory, as a user would, and
// collecting its exit status and both output streams byte for byte.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;       // exit status, or 128 + signal number
  std::string out;       // standard output
  std::string err;       // standard error
};

struct ProgramSetup {
  std::filesystem::path cwd;
  std::vector<std::string> args;               // without the program name
  std::map<std::string, std::string> env;      // set on top of a cleared OS2_* environment
  std::string input;                           // standard input (a pipe)
  bool keepInputOpen = false;                  // StartProgram: leave the pipe open for SendInput
  long fileSizeLimit = -1;                     // RLIMIT_FSIZE in bytes, -1 for none
  std::vector<int> closedStreams;              // of 0, 1, 2: closed when the program starts
  std::string outputFile;                      // standard output to this file (/dev/full), not a pipe
  bool outputReaderGone = false;               // standard output: a pipe nobody reads any more
  std::vector<std::string> wrapper;            // a program and its arguments to run it under
};

// The path of a built program, e.g. BinaryPath("restamp").
std::filesystem::path BinaryPath(const std::string& name);
ProgramRun RunProgram(const std::string& name, const ProgramSetup& setup);

// The same in two halves, for tests that act while the program runs.
struct RunningProgram {
  int pid = -1;
  int in = -1;   // open only with keepInputOpen
  int out = -1;
  int err = -1;
  std::string outSoFar;  // what WaitForOutput has read
};
RunningProgram StartProgram(const std::string& name, const ProgramSetup& setup);
// Reads standard output until it holds text (true) or 20 seconds pass.
bool WaitForOutput(RunningProgram& running, const std::string& text);
void SendInput(RunningProgram& running, const std::string& bytes);
// Closes the input, reads both streams to their end and waits for the exit.
ProgramRun FinishProgram(RunningProgram running);

// A fresh temporary directory, removed (with its read-only contents) at scope end.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};
// Removes a tree, read-only and unreadable directories in it included.
void RemoveTree(const std::filesystem::path& path);

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
