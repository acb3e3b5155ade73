#include "tests/support/drive_sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace {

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
  setenv("OS2_DRIVE_E", (s.rootC / "absent").c_str(), 1);
  if (chdir(s.cwd.c_str()) != 0) throw std::runtime_error("chdir failed");
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Sandbox().rootC, ec);
    std::filesystem::remove_all(Sandbox().rootD, ec);
  });
  return s;
}

}  // namespace

const DriveSandbox& Sandbox() {
  static const DriveSandbox sandbox = MakeSandbox();
  return sandbox;
}
