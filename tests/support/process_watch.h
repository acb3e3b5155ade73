// SPDX-License-Identifier: MIT
// Waiting for a running program to reach a state the kernel shows in /proc,
// and whether strace can fail its calls on this machine.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Asks done() again and again until it holds (true) or 20 seconds pass.
bool WaitFor(const std::function<bool()>& done);

// True once the process has a new file of dir open, other than the one
// named kept: a replacement under way (an unnamed file shows as
// "dir/#inode (deleted)", a named temporary by its name).
bool WritingInto(int pid, const std::filesystem::path& dir, const std::string& kept);

// True while the process is blocked in the system call of that number.
bool InSystemCall(int pid, long number);

// True while the process is stopped by a signal.
bool StoppedNow(int pid);

// Why strace cannot trace a program here, or "" when it can.
std::string StraceUnusable();

// The wrapper that runs a program under strace with these options (-e
// inject=..., -P path), its trace written to log.
std::vector<std::string> Straced(const std::vector<std::string>& options,
                                 const std::string& log = "/dev/null");
