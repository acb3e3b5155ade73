// SPDX-License-Identifier: MIT
#include "tests/support/process_watch.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

// Watches another process from outside: WaitFor repeats a condition, and the /proc checks read the
// kernel's state afresh on each call, so an answer holds for that moment only. An entry that
// cannot be opened counts as false.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

bool WritingInto(int pid, const fs::path& dir, const std::string& kept) {
  std::error_code ec;
  // The slash keeps /a/b from matching a file in /a/bc.
  const std::string prefix = dir.string() + "/";
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(e.path(), ec);
    // A descriptor may be closed between the listing and the reading of its link; ec then skips
    // it.
    if (!ec && target.string().rfind(prefix, 0) == 0 && target.filename() != kept) return true;
  }
  return false;
}

// /proc/PID/syscall: the number and arguments of the call the process is
// blocked in, "running", or -1 when it is blocked outside a call.
bool InSystemCall(int pid, long number) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long now = -1;
  // The word "running" does not parse as a number, so the extraction fails and the answer is
  // false.
  return static_cast<bool>(in >> now) && now == number;
}

// /proc/PID/stat: "PID (name) STATE ...", where the name may hold anything.
bool StoppedNow(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last ") " ends the name even if the name contains one: "7 (a) b) T 1" gives the state T.
  const std::size_t close = line.rfind(") ");
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state == 'T' || state == 't';
}

std::string StraceUnusable() {
  static const std::string why = [] {
    const std::string strace = Straced({})[0];
    if (access(strace.c_str(), X_OK) != 0) return std::string("strace is not installed");
    ProgramSetup setup;
    setup.cwd = fs::temp_directory_path();
    setup.args = {"-qq", "-o", "/dev/null", "-e", "inject=getpid:retval=1", "/bin/true"};
    // An absolute path replaces the binary directory in BinaryPath, so this starts strace itself.
    // The trial runs once per process and its result is kept.
    const ProgramRun r = RunProgram(strace, setup);
    return r.status == 0 ? std::string()
                         : "strace cannot trace a program here (status " + std::to_string(r.status) +
                               "): " + r.err.substr(0, r.err.find('\n'));
  }();
  return why;
}

std::vector<std::string> Straced(const std::vector<std::string>& options, const std::string& log) {
  // The full path must come first: StraceUnusable takes element 0, and StartProgram executes it
  // without a PATH search.
  std::vector<std::string> wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", log};
  wrapper.insert(wrapper.end(), options.begin(), options.end());
  wrapper.push_back("--");
  return wrapper;
}
