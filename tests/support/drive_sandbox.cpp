// SPDX-License-Identifier: MIT
#include "tests/support/drive_sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/run_program.h"

namespace {

// Sets up two temporary roots, the drive variables and the working directory on the first call of
// Sandbox(), and removes the roots at exit. The canonical path is free of symbolic links, so it
// compares equal to what the host reports.
std::filesystem::path MakeRoot(const char* name) {
  std::string templ = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::canonical(templ);
}

DriveSandbox MakeSandbox() {
  DriveSandbox s;
  s.rootC = MakeRoot("devaro-c");
  s.rootD = MakeRoot("devaro-d");
  s.cwd = s.rootC / "Q";
  std::filesystem::create_directory(s.cwd);
  setenv("OS2_DRIVE_C", s.rootC.c_str(), 1);
  setenv("OS2_DRIVE_D", s.rootD.c_str(), 1);
  // Nothing here creates this directory, so drive E has a root that does not exist.
  setenv("OS2_DRIVE_E", (s.rootC / "absent").c_str(), 1);
  if (chdir(s.cwd.c_str()) != 0) throw std::runtime_error("chdir failed");
  return s;
}

// Removes both roots when the process that made them exits (not a forked
// child that ends through exit()).
struct OwnedSandbox {
  DriveSandbox sandbox = MakeSandbox();
  pid_t owner = getpid();
  ~OwnedSandbox() {
    if (getpid() != owner) return;
    RemoveTree(sandbox.rootC);
    RemoveTree(sandbox.rootD);
  }
};

}  // namespace

const DriveSandbox& Sandbox() {
  // Built once; if MakeSandbox throws, the next call tries again.
  static const OwnedSandbox owned;
  return owned.sandbox;
}
