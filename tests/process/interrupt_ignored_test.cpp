// SPDX-License-Identifier: MIT
// A program started with SIGINT ignored (a background job of a script,
// nohup) leaves it ignored: each of the three programs, sent SIGINT while it
// works, goes on to its end as if nothing had come.
#include <signal.h>

#include <gtest/gtest.h>

#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// The test's own SIGINT ignored while a program is started, so that the
// program inherits the ignore.
struct InterruptIgnored {
  InterruptIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old);
  }
  ~InterruptIgnored() { sigaction(SIGINT, &old, nullptr); }
  struct sigaction old {};
};

RunningProgram StartIgnoring(const std::string& name, const ProgramSetup& setup) {
  InterruptIgnored ignored;
  return StartProgram(name, setup);
}

void Interrupt(int pid) {
  for (int i = 0; i < 3; ++i) kill(pid, SIGINT);
}

struct InterruptIgnoredTest : ::testing::Test {
  void SetUp() override {
    fs::copy(fs::path(DEVARO_SAMPLE_DIR) / "QRVL", quorvel, fs::copy_options::recursive);
  }
  ProgramSetup SetupFor() const {
    ProgramSetup setup;
    setup.cwd = quorvel;
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    return setup;
  }
  TempDir root;
  fs::path quorvel = root.path / "QRVL";
};

TEST_F(InterruptIgnoredTest, DvsetupAtAKeyWaitGoesOn) {
  ProgramSetup setup = SetupFor();
  const fs::path sample(DEVARO_SAMPLE_DIR);
  setup.env["OS2_FSINFO_C"] = "512 8 100000";
  setup.keepInputOpen = true;
  // The video tables are stamped on drive A: the sample's disks copied.
  fs::copy(sample / "disk1", root.path / "disk1", fs::copy_options::recursive);
  fs::copy(sample / "disk2", root.path / "disk2", fs::copy_options::recursive);
  setup.env["OS2_DRIVE_A"] = (root.path / "disk1").string() + ":" + (root.path / "disk2").string();
  RunningProgram running = StartIgnoring("dvsetup", setup);
  ASSERT_TRUE(WaitForOutput(running, "Press any key to continue...."));
  Interrupt(running.pid);
  SendInput(running, "\n\n");
  const ProgramRun r = FinishProgram(running);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("cancelled"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(quorvel / "dvaro" / "DVAROOS2.EXE"));
}

TEST_F(InterruptIgnoredTest, DvupdateInACopyEndsItsCopy) {
  const std::string big(64 << 20, 'b');
  WriteFile(quorvel / "QRVLOS2.SOR", big);
  fs::create_directories(quorvel / "dvaro");
  WriteFile(quorvel / "dvaro" / "DVAROOS2.EXE", "p");
  WriteFile(quorvel / "dvaro" / "DVAROOS2.SOR", "old");
  RunningProgram running = StartIgnoring("dvupdate", SetupFor());
  const bool writing =
      WaitFor([&] { return WritingInto(running.pid, quorvel / "dvaro", "DVAROOS2.SOR"); });
  Interrupt(running.pid);
  const ProgramRun r = FinishProgram(running);
  ASSERT_TRUE(writing) << "the copy never began";
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(ReadFile(quorvel / "dvaro" / "DVAROOS2.SOR") == big);
}

// restamp takes no Ctrl+C of its own: SIGINT would end it at once.
TEST_F(InterruptIgnoredTest, RestampInADirectoryOfTablesStampsThemAll) {
  const fs::path data = quorvel / "DATA";
  fs::create_directories(data);
  const std::string table(64, '\0');
  constexpr int kTables = 4000;
  for (int i = 0; i < kTables; ++i) {
    // Built in steps: GCC 12's -O2 sees an overlap in "T" + n + ".DB" that is not there.
    std::string name = "T";
    name += std::to_string(i);
    WriteFile(data / (name + ".DB"), table);
    WriteFile(data / (name + ".QX"), table);
  }
  ProgramSetup setup = SetupFor();
  setup.args = {"DATA\\"};
  RunningProgram running = StartIgnoring("restamp", setup);
  WaitFor([&] { return WritingInto(running.pid, data, ""); });
  Interrupt(running.pid);
  const ProgramRun r = FinishProgram(running);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(ReadFile(data / ("T" + std::to_string(kTables - 1) + ".DB"))[41], '\0');
}

}  // namespace
