// SPDX-License-Identifier: MIT
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tests/support/start_report.h"

// Starts built programs as child processes with their own directory, environment and pipes,
// collects what they print, and offers helpers for temporary directories, DOS attributes and file
// times. StartProgram forks and hands back a RunningProgram that owns the parent's pipe ends;
// WaitForOutput and SendInput may then work with it, and FinishProgram must end it, since that
// closes the pipes and reaps the child. RunProgram is the start and the finish in one.
extern char** environ;

#ifndef DEVARO_BIN_DIR
#error "DEVARO_BIN_DIR must name the directory of the built programs"
#endif

std::filesystem::path BinaryPath(const std::string& name) {
  return std::filesystem::path(DEVARO_BIN_DIR) / name;
}

namespace {

// Inherited OS2_ variables are dropped, so a drive mapping in the caller's shell cannot reach the
// program; a test supplies its own through setup.env.
std::vector<std::string> ChildEnvironment(const ProgramSetup& setup) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "OS2_", 4) != 0) env.emplace_back(*e);
  }
  for (const auto& [key, value] : setup.env) env.push_back(key + "=" + value);
  return env;
}

// Does a single read. An interrupted read leaves open as it was, so the caller polls again; end of
// file or another error clears it.
void Drain(int fd, std::string& into, bool& open) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    open = false;
  }
}

}  // namespace

RunningProgram StartProgram(const std::string& name, const ProgramSetup& setup) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the program; dup2 clears the flag on the
  // copies at 0, 1 and 2. A program that inherited in[1] would never see its own input end.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error(std::string("cannot make the pipes of ") + name + ": " +
                             std::strerror(errno));
  }
  if (setup.outputReaderGone) {
    // No reader from before the start: the program's first write already
    // meets a pipe nobody reads, however soon it comes.
    close(out[0]);
    out[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);  // reads as an empty output
  }
  const std::string binary = BinaryPath(name).string();
  // The wrapper comes first and so becomes args[0], the file execve runs. It needs a path, as
  // execve does not search PATH.
  std::vector<std::string> args = setup.wrapper;
  args.push_back(binary);
  args.insert(args.end(), setup.args.begin(), setup.args.end());
  const std::vector<std::string> env = ChildEnvironment(setup);

  StartReport report = OpenStartReport();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Opened before the chdir below, so a relative name is taken from the test's directory, not
    // from setup.cwd.
    if (!setup.outputFile.empty()) {
      const int file = open(setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) ChildCannotStart(report, "open of the output file");
      dup2(file, 1);
      close(file);
    }
    // Must follow the redirections, which would otherwise open these descriptors again.
    for (int fd : setup.closedStreams) close(fd);
    std::signal(SIGPIPE, SIG_DFL);  // as a shell starts a command
    setsid();  // no controlling terminal: the programs run without a console
    // A negative limit means none; 0 is a real limit. It survives execve.
    if (setup.fileSizeLimit >= 0) {
      const struct rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                                static_cast<rlim_t>(setup.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (chdir(setup.cwd.c_str()) != 0) ChildCannotStart(report, "chdir");
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0].c_str(), argv.data(), envp.data());
    ChildCannotStart(report, "execve");
  }
  // While the parent held these write ends, reading out and err would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  try {
    ExpectStarted(report, pid, binary);
  } catch (...) {
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    throw;
  }
  // A program that exits without reading its input then makes write fail with EPIPE instead of
  // killing the test process.
  std::signal(SIGPIPE, SIG_IGN);
  const ssize_t wrote = write(in[1], setup.input.data(), setup.input.size());
  (void)wrote;
  RunningProgram running{pid, -1, out[0], err[0], {}};
  if (setup.keepInputOpen) {
    running.in = in[1];
  } else {
    close(in[1]);
  }
  return running;
}

// Bytes gather in outSoFar, so text split across two reads is still found, and FinishProgram later
// returns them all.
bool WaitForOutput(RunningProgram& running, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (running.outSoFar.find(text) == std::string::npos) {
    pollfd fd{running.out, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline || poll(&fd, 1, 100) < 0) return false;
    if (fd.revents & (POLLIN | POLLHUP)) {
      bool open = true;
      Drain(running.out, running.outSoFar, open);
      if (!open) return running.outSoFar.find(text) != std::string::npos;
    }
  }
  return true;
}

void SendInput(RunningProgram& running, const std::string& bytes) {
  const ssize_t n = write(running.in, bytes.data(), bytes.size());
  (void)n;
}

// Input is closed first, so a program reading to its end can finish. Both outputs are drained
// together, since a full pipe left unread would block the program.
ProgramRun FinishProgram(RunningProgram running) {
  if (running.in >= 0) close(running.in);
  ProgramRun run;
  run.out = std::move(running.outSoFar);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    // poll skips an entry whose descriptor is -1, which is how a finished stream drops out.
    pollfd fds[2] = {{outOpen ? running.out : -1, POLLIN, 0}, {errOpen ? running.err : -1, POLLIN, 0}};
    if (poll(fds, 2, 60000) <= 0) break;
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) Drain(running.out, run.out, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) Drain(running.err, run.err, errOpen);
  }
  close(running.out);
  close(running.err);
  int status = 0;
  waitpid(running.pid, &status, 0);
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ProgramRun RunProgram(const std::string& name, const ProgramSetup& setup) {
  return FinishProgram(StartProgram(name, setup));
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "devaro-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolves links in the temporary directory's own path.
  path = std::filesystem::canonical(templ);
}

TempDir::~TempDir() { RemoveTree(path); }

std::filesystem::path TestsDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// Read-only lives in the write permission bits, the other three in an extended attribute as hex
// text: a stored value of 4 becomes "0x4".
bool SetDosAttributes(const std::filesystem::path& path, std::uint16_t bits) {
  namespace fs = std::filesystem;
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((bits & kDosReadOnly) != 0) {
    fs::permissions(path, write, fs::perm_options::remove);
  } else {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  }
  const unsigned stored = bits & (kDosHidden | kDosSystem | kDosArchive);
  if (stored == 0) {
    // An attribute that was never there counts as removed.
    return removexattr(path.c_str(), "user.DOSATTRIB") == 0 || errno == ENODATA;
  }
  char text[16];
  const int n = std::snprintf(text, sizeof text, "0x%x", stored);
  return setxattr(path.c_str(), "user.DOSATTRIB", text, static_cast<std::size_t>(n), 0) == 0;
}

std::uint16_t DosAttributes(const std::filesystem::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  std::uint16_t bits = (st.st_mode & S_IWUSR) == 0 ? kDosReadOnly : 0;
  char text[16] = {};
  // Needs more than the "0x" prefix; a missing attribute gives -1 and leaves just the read-only
  // bit.
  if (getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1) > 2) {
    bits |= static_cast<std::uint16_t>(std::strtoul(text + 2, nullptr, 16));
  }
  return bits;
}

bool ReadOnlyHolds(const std::filesystem::path&) { return true; }

// Sets the access time as well, to the same whole second.
void SetModifiedTime(const std::filesystem::path& path, std::int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the times of " + path.string() + ": " + std::strerror(errno));
  }
}

namespace {

// Follows links, and throws so that a missing file cannot pass as time 0.
struct stat StatusOf(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    throw std::runtime_error("cannot stat " + path.string() + ": " + std::strerror(errno));
  }
  return st;
}

}  // namespace

std::int64_t ModifiedTime(const std::filesystem::path& path) { return StatusOf(path).st_mtim.tv_sec; }

std::int64_t AccessedTime(const std::filesystem::path& path) { return StatusOf(path).st_atim.tv_sec; }
