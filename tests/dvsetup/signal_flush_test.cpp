// SPDX-License-Identifier: MIT
// An end by a signal flushes what was written to a diskette image: SIGTERM
// while the stamp of a video table is being written (the write held back
// by strace), SIGHUP at the key wait for DISK II after the stamps.
#include <signal.h>
#include <sys/syscall.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/dvsetup/dvsetup_images.h"
#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// The program strace runs: its child that runs dvsetup.
int TracedChild(int stracePid) {
  int child = -1;
  WaitFor([&] {
    const std::string task = "/proc/" + std::to_string(stracePid) + "/task/" + std::to_string(stracePid);
    std::ifstream in(task + "/children");
    for (int pid = 0; in >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (comm >> name && name == "dvsetup") {
        child = pid;
        return true;
      }
    }
    return false;
  });
  return child;
}

// True while the process is in a write into the file at path.
bool WritingFile(int pid, const fs::path& path) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd;
  if (!(in >> number >> fd) || number != SYS_pwrite64) return false;
  std::error_code ec;
  const fs::path target = fs::read_symlink(
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(std::stol(fd, nullptr, 16)), ec);
  return !ec && target == path;
}

}  // namespace

struct SignalFlushTest : DvsetupImagesTest {
  // Runs dvsetup under strace, ends it by sig once atPoint holds, and checks
  // that the image was flushed after its last write.
  void EndBySignal(int sig, const std::vector<std::string>& inject,
                   const std::function<bool(RunningProgram&, int)>& atPoint) {
    if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path log = root.path / "trace";
    std::vector<std::string> options = {"-y", "-e", "trace=pwrite64,fsync,fdatasync"};
    options.insert(options.end(), inject.begin(), inject.end());
    ProgramSetup setup = SetupFor("k");
    setup.env["OS2_DRIVE_A"] = Media({one, two});
    setup.keepInputOpen = true;
    setup.wrapper = Straced(options, log.string());
    RunningProgram running = StartProgram("dvsetup", setup);
    const int child = TracedChild(running.pid);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(atPoint(running, child)) << running.outSoFar;
    kill(child, sig);
    const ProgramRun r = FinishProgram(running);
    EXPECT_EQ(r.status, 128 + sig) << r.out << r.err;
    std::ifstream in(log);
    // Built in steps: GCC 12's -O2 sees an overlap in "<" + path + ">" that is not there.
    std::string image = "<";
    image += one.string();
    image += '>';
    bool written = false, flushedAfter = false;
    for (std::string line; std::getline(in, line);) {
      if (line.find(image) == std::string::npos) continue;
      if (line.find("pwrite64(") != std::string::npos) {
        written = true;
        flushedAfter = false;
      }
      if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
        flushedAfter = written;
      }
    }
    EXPECT_TRUE(written) << "the image was never written";
    EXPECT_TRUE(flushedAfter) << "no flush after the last write";
  }
};

TEST_F(SignalFlushTest, SigtermWhileAStampIsHeldFlushesTheImage) {
  EndBySignal(SIGTERM,
              {"-P", one.string(), "-e", "inject=pwrite64:delay_enter=1000000:when=1"},
              [this](RunningProgram&, int child) {
                return WaitFor([&] { return WritingFile(child, one); });
              });
}

TEST_F(SignalFlushTest, SighupAtTheKeyWaitAfterTheStampsFlushesTheImage) {
  EndBySignal(SIGHUP, {}, [](RunningProgram& running, int child) {
    return WaitForOutput(running, "Please insert Devaro DISK II") && WaitFor([&] {
             return InSystemCall(child, SYS_read) || InSystemCall(child, SYS_ppoll);
           });
  });
}
