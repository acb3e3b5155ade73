// SPDX-License-Identifier: MIT
// run_program.h on Windows: the programs are the .exe files beside the
// tests' directory, started with CreateProcessW, their standard streams
// pipes. Under wine, a status of 128 + n never comes from a signal.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#include "tests/support/run_program.h"

namespace {

// FormatMessageA allocates the text here, so LocalFree releases it. A code the system has no text
// for is given as its number alone.
std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = "error " + std::to_string(error);
  if (n > 0 && text != nullptr) {
    std::string said(text, n);
    // System messages end in a full stop and a line break, which would split the sentence this
    // text is put into.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) {
      said.pop_back();
    }
    message += " (" + said + ")";
  }
  LocalFree(text);
  return message;
}

// The bytes are taken as UTF-8; a path made from a plain std::string would go by the code page
// instead.
std::wstring Wide(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

// An argument as the C runtime's parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are held back until the next character is known, as they are special only before
    // a quote. One backslash and a quote give 1 * 2 + 1 = 3 backslashes and the quote; before
    // another letter the count stays as it was.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

// The caller's environment without its OS2_ variables, and the setup's.
std::wstring ChildEnvironment(const ProgramSetup& setup) {
  // The block is a row of KEY=value strings, each ended by a null, with one more null after the
  // last.
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* e = own; *e != L'\0'; e += wcslen(e) + 1) {
    // Case is ignored, as Windows does in variable names: os2_drive_c is dropped too.
    if (_wcsnicmp(e, L"OS2_", 4) != 0) block.append(e).push_back(L'\0');
  }
  FreeEnvironmentStringsW(own);
  for (const auto& [key, value] : setup.env) block.append(Wide(key + "=" + value)).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// Runs on a thread of its own for each output stream and ends when the last write end of the pipe
// is closed. The five-argument ReadFile is the Windows call, not the helper of run_program.h.
void ReadAll(HANDLE pipe, std::string* into) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into->append(buffer, n);
}

void Pipe(HANDLE* parentEnd, HANDLE* childEnd, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed: " + SystemMessage(GetLastError()));
  }
  *parentEnd = childReads ? write : read;
  *childEnd = childReads ? read : write;
  // CreatePipe made both ends inheritable. If the child also got the parent's end of its input
  // pipe, it would hold a write end itself and never see the end of its input.
  SetHandleInformation(*parentEnd, HANDLE_FLAG_INHERIT, 0);
}

// Wine's ntdll exports this function and Windows' own does not.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A start refused for what the test asked for (a program or a directory
// that is not there, a bad argument) fails the same way again; under wine,
// a loaded host may fail any other start for a moment, and wine words some
// such failures as a file not found (one held without sharing, say).
bool TransientUnderWine(DWORD error, const std::filesystem::path& program,
                        const std::filesystem::path& cwd) {
  if (error == ERROR_INVALID_PARAMETER || error == ERROR_BAD_EXE_FORMAT ||
      error == ERROR_FILENAME_EXCED_RANGE) {
    return false;
  }
  // The error_code overloads answer false instead of throwing, so a path that cannot be examined
  // counts as not there and the start is not repeated.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(program, ignored)) return false;
  if (!cwd.empty() && !std::filesystem::is_directory(cwd, ignored)) return false;
  return UnderWine();
}

// Counts the first start too: at most four retries, after waits of 200, 400, 600 and 800 ms, two
// seconds together.
constexpr int kStartAttempts = 5;
int retries = 0;

// Each start that is tried again is counted on standard error and, when
// DEVARO_START_RETRIES names a file, as a line appended to it, so that a
// run can say how many it needed.
void CountRetry(const std::string& name, DWORD error, int attempt) {
  ++retries;
  // The attempt passed in is the one that failed, the text names the next: after the first,
  // "attempt 2 of 5".
  const std::string line = "start of " + name + " failed under wine: " + SystemMessage(error) +
                           "; trying again, attempt " + std::to_string(attempt + 1) + " of " +
                           std::to_string(kStartAttempts) + "\n";
  std::fputs(line.c_str(), stderr);
  if (const char* log = std::getenv("DEVARO_START_RETRIES"); log != nullptr && *log != '\0') {
    if (std::FILE* f = std::fopen(log, "a")) {
      std::fputs(line.c_str(), f);
      std::fclose(f);
    }
  }
}

}  // namespace

std::filesystem::path BinaryPath(const std::string& name) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Up from the tests' directory and across: BUILD/tests/some_test.exe leads to
  // BUILD/bin/NAME.exe.
  return std::filesystem::path(self).parent_path().parent_path() / "bin" / (name + ".exe");
}

int StartRetries() { return retries; }

ProgramRun RunProgram(const std::string& name, const ProgramSetup& setup) {
  // A test would pass without what it asked for.
  if (setup.keepInputOpen || setup.fileSizeLimit >= 0 || !setup.closedStreams.empty() ||
      !setup.outputFile.empty() || setup.outputReaderGone || !setup.wrapper.empty()) {
    throw std::invalid_argument("RunProgram: a setup of Linux only, for " + name);
  }
  HANDLE in = nullptr, out = nullptr, err = nullptr;
  HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
  Pipe(&in, &childIn, true);
  Pipe(&out, &childOut, false);
  Pipe(&err, &childErr, false);
  // CreateProcessW gets no separate application name, so it finds the program by this first,
  // quoted part of the command line.
  std::wstring command = Quoted(BinaryPath(name).wstring());
  for (const std::string& arg : setup.args) command += L" " + Quoted(Wide(arg));
  std::wstring environment = ChildEnvironment(setup);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = childIn;
  start.hStdOutput = childOut;
  start.hStdError = childErr;
  PROCESS_INFORMATION process{};
  const std::wstring cwd = setup.cwd.wstring();
  DWORD error = 0;
  int attempt = 1;
  for (;; ++attempt) {
    // The command must be a writable buffer, as CreateProcessW may change it. TRUE lets the child
    // inherit its three pipe ends, and the flag says that the environment block is wide.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), cwd.empty() ? nullptr : cwd.c_str(), &start, &process)) {
      // Forgets the error of an earlier attempt, which would otherwise turn this success into an
      // exception below.
      error = 0;
      break;
    }
    error = GetLastError();
    if (attempt == kStartAttempts || !TransientUnderWine(error, BinaryPath(name), setup.cwd)) break;
    CountRetry(name, error, attempt);
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
  }
  // The child has its own copies now. While a write end stayed open here, the readers would never
  // come to the end of the output.
  CloseHandle(childIn);
  CloseHandle(childOut);
  CloseHandle(childErr);
  if (error != 0) {
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    throw std::runtime_error("CreateProcessW failed for " + name + ": " + SystemMessage(error) +
                             (attempt > 1 ? ", at each of " + std::to_string(attempt) + " attempts" : ""));
  }
  ProgramRun run;
  // Both outputs are drained while the input is written: a program blocked on one full pipe would
  // stop reading its input, and neither side would go on.
  std::thread outReader(ReadAll, out, &run.out);
  std::thread errReader(ReadAll, err, &run.err);
  DWORD written = 0;
  if (!setup.input.empty()) {
    // The result is not looked at, so a program that ends without reading its input still gives
    // its status and output.
    WriteFile(in, setup.input.data(), static_cast<DWORD>(setup.input.size()), &written, nullptr);
  }
  // Tells the program that its input is over; one that reads to the end would otherwise never
  // finish, nor would the joins below.
  CloseHandle(in);
  outReader.join();
  errReader.join();
  CloseHandle(out);
  CloseHandle(err);
  // A program can close its streams before it ends, and until it has ended there is no exit code
  // to fetch.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // An exception code turns negative: 0xC0000005 becomes -1073741819.
  run.status = static_cast<int>(status);
  return run;
}

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("devaro-test-" + std::to_string(random()));
    // False means that the name is taken, and another is tried; other failures throw.
    if (std::filesystem::create_directory(candidate)) {
      path = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() { RemoveTree(path); }

std::filesystem::path TestsDir() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path();
}

bool SetDosAttributes(const std::filesystem::path& path, std::uint16_t bits) {
  // The kDos values equal Windows' own bits; for none at all the call wants FILE_ATTRIBUTE_NORMAL,
  // not 0.
  return SetFileAttributesW(path.c_str(), bits == 0 ? FILE_ATTRIBUTE_NORMAL : bits) != 0;
}

std::uint16_t DosAttributes(const std::filesystem::path& path) {
  return static_cast<std::uint16_t>(GetFileAttributesW(path.c_str()) &
                                    (kDosReadOnly | kDosHidden | kDosSystem | kDosArchive));
}

// Found out by trying: a read-only probe file is opened for writing, and a refusal means that the
// attribute holds.
bool ReadOnlyHolds(const std::filesystem::path& dir) {
  const std::filesystem::path probe = dir / "PROBE.RO";
  WriteFile(probe, "x");
  SetDosAttributes(probe, kDosReadOnly);
  const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const bool holds = h == INVALID_HANDLE_VALUE;
  if (!holds) CloseHandle(h);
  // Windows does not delete a read-only file, so the attribute goes first.
  SetDosAttributes(probe, 0);
  std::filesystem::remove(probe);
  return holds;
}

namespace {

// FILETIME counts 100 ns from 1601, 11644473600 seconds before 1970.
constexpr std::int64_t kUnixEpoch = 11644473600;

// Second 0 becomes 116444736000000000 ticks, split into two 32-bit halves. Times before 1601 have
// no place here.
FILETIME FileTimeOf(std::int64_t seconds) {
  const auto ticks = static_cast<std::uint64_t>((seconds + kUnixEpoch) * 10000000);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Fractions of a second are dropped.
std::int64_t SecondsOf(const FILETIME& t) {
  const std::uint64_t ticks = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000) - kUnixEpoch;
}

WIN32_FILE_ATTRIBUTE_DATA FileData(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Without the throw, the zeroed data would pass for a time in 1601.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    throw std::runtime_error("GetFileAttributesExW failed (" + std::to_string(GetLastError()) +
                             ") for " + path.string());
  }
  return data;
}

}  // namespace

void SetModifiedTime(const std::filesystem::path& path, std::int64_t seconds) {
  // Asks only for the right to change attributes, which a read-only file grants too; the backup
  // flag lets directories be opened as well.
  const HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const FILETIME t = FileTimeOf(seconds);
  const bool set = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, &t, &t);
  // Fetched before CloseHandle, which may replace it.
  const DWORD error = GetLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!set) {
    throw std::runtime_error("cannot set the times (" + std::to_string(error) + ") of " +
                             path.string());
  }
}

std::int64_t ModifiedTime(const std::filesystem::path& path) {
  return SecondsOf(FileData(path).ftLastWriteTime);
}

std::int64_t AccessedTime(const std::filesystem::path& path) {
  return SecondsOf(FileData(path).ftLastAccessTime);
}
