// SPDX-License-Identifier: MIT
// Running a real program binary in a directory, as a user would, and
// collecting its exit status and both output streams byte for byte; the
// files it works on, as the host keeps them. The same on Linux and Windows
// (run_program.cpp, run_program_win32.cpp), but for StartProgram and the
// setups marked Linux only.
#pragma once

#include <cstdint>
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
  // Linux only:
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
// Windows: the starts of a program that failed under wine for a passing
// reason and were tried again, so far in this process.
int StartRetries();

// The same in two halves, for tests that act while the program runs (Linux).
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
// Directories n characters deep, as a relative path: names of eight letters
// with a "/" between them, which every host spells as they are (Windows
// would give a longer name its short name).
std::string DeepDirectories(std::size_t n);
// The names in a directory, sorted.
std::vector<std::string> Names(const std::filesystem::path& dir);

// The directory of the test programs (BUILD/tests): the sample, its
// diskette images and the output of its installation are copied there.
std::filesystem::path TestsDir();

// The DOS attributes of a host file as the programs see them.
constexpr std::uint16_t kDosReadOnly = 0x01;
constexpr std::uint16_t kDosHidden = 0x02;
constexpr std::uint16_t kDosSystem = 0x04;
constexpr std::uint16_t kDosArchive = 0x20;
// Gives a file exactly these attributes, as the host keeps them: Windows'
// own; on Linux read-only is a mode without write permission and the others
// are the extended attribute user.DOSATTRIB. False where the host cannot
// keep them (a Linux file system without user extended attributes).
bool SetDosAttributes(const std::filesystem::path& path, std::uint16_t bits);
std::uint16_t DosAttributes(const std::filesystem::path& path);
// True when the programs are refused writing to a read-only file in dir:
// always on Linux, where they go by the mode whoever runs them; under wine
// run by root, Windows' read-only attribute binds nobody.
bool ReadOnlyHolds(const std::filesystem::path& dir);

// Sets the last-modified and last-access times; reads each; in seconds
// since 1970.
void SetModifiedTime(const std::filesystem::path& path, std::int64_t seconds);
std::int64_t ModifiedTime(const std::filesystem::path& path);
std::int64_t AccessedTime(const std::filesystem::path& path);
