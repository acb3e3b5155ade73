// SPDX-License-Identifier: MIT
// A Windows program started with Ctrl+C disabled (in a new process group,
// or by a parent that disabled it) leaves it so, under wine: the SIGINT that
// wine turns into the console's Ctrl+C event, sent to each program while it
// works, changes nothing. The programs are started by ctrl_c_disabled.exe
// of the Windows build's tests.
#include <algorithm>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"
#include "tests/terminal/wine_programs.h"

namespace fs = std::filesystem;

namespace {

// The process of the Windows program name (dvsetup.exe) whose environment
// names root, the test's own temporary directory, not the launcher that
// started it; -1 while there is none.
int WineProcessOf(const std::string& name, const fs::path& root) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string command = ReadFile(e.path() / "cmdline");
    if (command.find(name) == std::string::npos ||
        command.find("ctrl_c_disabled") != std::string::npos) {
      continue;
    }
    if (ReadFile(e.path() / "environ").find(root.string()) == std::string::npos) continue;
    return std::stoi(pid);
  }
  return -1;
}

struct IgnoredBreakRun {
  const char* program;
  std::vector<std::string> args;
  std::string keys;  // sent after the SIGINTs
};

TEST(WineConsole, AnInheritedDisabledCtrlCStaysDisabled) {
  std::string why;
  const std::string dvsetup = WindowsProgram("dvsetup.exe", &why);
  if (dvsetup.empty()) GTEST_SKIP() << why;
  const fs::path bin = fs::path(dvsetup).parent_path();
  const fs::path launcher = bin.parent_path() / "tests" / "ctrl_c_disabled.exe";
  if (!fs::exists(launcher)) GTEST_SKIP() << "no " << launcher << " (make windows-test builds it)";
  const fs::path sample(DEVARO_SAMPLE_DIR);
  const IgnoredBreakRun runs[] = {
      {"dvsetup.exe", {}, "kk"}, {"dvupdate.exe", {}, ""}, {"restamp.exe", {"DATA\\"}, ""}};
  for (const IgnoredBreakRun& run : runs) {
    SCOPED_TRACE(run.program);
    TempDir root;
    const fs::path quorvel = root.path / "QRVL";
    fs::copy(sample / "QRVL", quorvel, fs::copy_options::recursive);
    for (const char* disk : {"disk1", "disk2"}) {
      fs::copy(sample / disk, root.path / "disk", fs::copy_options::recursive);
    }
    // dvupdate copies long enough to be interrupted; restamp has tables to stamp.
    fs::create_directories(quorvel / "dvaro");
    if (std::string(run.program) == "dvupdate.exe") {
      WriteFile(quorvel / "QRVLOS2.SOR", "\"intl\"" + std::string(32 << 20, '.'));
      WriteFile(quorvel / "dvaro" / "DVAROOS2.EXE", "p");
    }
    fs::create_directories(quorvel / "DATA");
    for (int i = 0; i < 1000 && std::string(run.program) == "restamp.exe"; ++i) {
      WriteFile(quorvel / "DATA" / ("T" + std::to_string(i) + ".DB"), std::string(64, '\0'));
      WriteFile(quorvel / "DATA" / ("T" + std::to_string(i) + ".QX"), std::string(64, '\0'));
    }
    ProgramSetup setup;
    setup.cwd = quorvel;
    setup.wrapper = {WinePath()};
    std::string windowsPath = "Z:" + (bin / run.program).string();
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    setup.args = {windowsPath};
    setup.args.insert(setup.args.end(), run.args.begin(), run.args.end());
    setup.env = {{"OS2_DRIVE_C", "Z:" + root.path.string()},
                 {"OS2_DRIVE_A", "Z:" + (root.path / "disk").string()},
                 {"OS2_FSINFO_C", "512 8 100000"}};
    setup.keepInputOpen = true;
    RunningProgram running = StartProgram(launcher.string(), setup);
    // The signal is sent once the program is at work (wine's own start
    // takes a SIGINT as an end): at its key wait, in its copy, among its
    // tables.
    const std::string program = run.program;
    if (program == "dvsetup.exe") {
      ASSERT_TRUE(WaitForOutput(running, "Press any key to continue....")) << running.outSoFar;
    }
    int pid = -1;
    ASSERT_TRUE(WaitFor([&] { return (pid = WineProcessOf(program, root.path)) > 0; }));
    if (program != "dvsetup.exe") {
      const fs::path dir = quorvel / (program == "dvupdate.exe" ? "dvaro" : "DATA");
      ASSERT_TRUE(WaitFor([&] { return WritingInto(pid, dir, "DVAROOS2.SOR"); }))
          << "the program was not seen at work";
    }
    for (int i = 0; i < 3; ++i) kill(pid, SIGINT);
    // Time for wine to turn the signal into the event, and for a cancel to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SendInput(running, run.keys);
    const ProgramRun r = FinishProgram(std::move(running));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("cancelled"), std::string::npos) << r.out;
  }
}

}  // namespace
