// SPDX-License-Identifier: MIT
// The standard streams as the host may hand them over: closed, a full
// device, a pipe whose reader has gone. No file the program opens becomes
// one of them, and output that could not be written is never a success.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The bundled sample: the base product's directory as C:\QRVL, the
// distribution disk (both disks in one directory) as drive A.
struct Sample {
  Sample() {
    fs::copy(fs::path(DEVARO_SAMPLE_DIR) / "QRVL", root.path / "QRVL", fs::copy_options::recursive);
    for (const char* disk : {"disk1", "disk2"}) {
      fs::copy(fs::path(DEVARO_SAMPLE_DIR) / disk, root.path / "disk", fs::copy_options::recursive);
    }
  }
  ProgramSetup Setup(const std::string& keys) const {
    ProgramSetup setup;
    setup.cwd = root.path / "QRVL";
    setup.input = keys;
    setup.env = {{"OS2_DRIVE_C", root.path.string()},
                 {"OS2_DRIVE_A", (root.path / "disk").string()},
                 {"OS2_FSINFO_C", "512 8 100000"}};
    return setup;
  }
  TempDir root;
};

TEST(Streams, ClosedStandardStreamsAreNeverTakenByAFile) {
  // A short table makes restamp report a read failure on the error output.
  for (const std::vector<int>& closed : {std::vector<int>{1, 2}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    TempDir root;
    fs::create_directories(root.path / "QRVL" / "S7");
    WriteFile(root.path / "QRVL" / "QRVLOS2.SOR", "\"intl\"" + std::string(44, ' '));
    const std::string table(45, 'T');
    WriteFile(root.path / "QRVL" / "S7" / "SHORT.DB", table);
    ProgramSetup setup;
    setup.cwd = root.path / "QRVL";
    setup.args = {"S7\\"};
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    setup.closedStreams = closed;
    const ProgramRun r = RunProgram("restamp", setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(root.path / "QRVL" / "S7" / "SHORT.DB"), table);
  }
}

TEST(Streams, OutputThatCannotBeWrittenIsAFailureThatSaysSo) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string keys;
    bool removeDiskFile;
    int status;  // with output that worked
    int lostStatus;
  };
  const Case cases[] = {
      {"installation", "dvsetup", {}, "k", false, 0, 1},
      {"failed installation", "dvsetup", {}, "kk", true, 2, 2},
      {"restamp usage", "restamp", {}, "", false, 1, 1},
  };
  for (const Case& c : cases) {
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (pipe ? ", closed pipe" : ", full device"));
      Sample sample;
      if (c.removeDiskFile) fs::remove(sample.root.path / "disk" / "misc" / "$HELP.DB");
      ProgramSetup setup = sample.Setup(c.keys);
      setup.args = c.args;
      const ProgramRun worked = RunProgram(c.program, setup);
      EXPECT_EQ(worked.status, c.status) << worked.out << worked.err;
      EXPECT_FALSE(Has(worked.err, "Cannot write standard output"));

      fs::remove_all(sample.root.path / "QRVL" / "dvaro");
      if (pipe) {
        setup.outputReaderGone = true;
      } else {
        setup.outputFile = "/dev/full";
      }
      const ProgramRun lost = RunProgram(c.program, setup);
      EXPECT_EQ(lost.status, c.lostStatus) << lost.err;
      const std::string reason = pipe ? "Broken pipe" : "No space left on device";
      EXPECT_TRUE(Has(lost.err, "\r\nCannot write standard output: " + reason + "\r\n")) << lost.err;
    }
  }
}

// A program that cannot be started is the test's failure, with the
// system's reason, never a status the program might have ended with.
TEST(Streams, AStartThatFailsSaysTheSystemsReason) {
  TempDir tmp;
  ProgramSetup setup;
  setup.cwd = tmp.path / "missing";
  try {
    RunProgram("restamp", setup);
    ADD_FAILURE() << "started in a missing directory";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot start " + BinaryPath("restamp").string() + ": chdir: No such file or directory");
  }
  setup.cwd = tmp.path;
  try {
    RunProgram("no-such-program", setup);
    ADD_FAILURE() << "a missing program started";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot start " + BinaryPath("no-such-program").string() +
                                         ": execve: No such file or directory");
  }
}

}  // namespace
