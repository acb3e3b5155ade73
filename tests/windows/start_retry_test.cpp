// SPDX-License-Identifier: MIT
// A start that fails for a passing reason under wine is tried again, a
// bounded number of times, and counted: here the program's file is held
// without sharing by another handle, as a busy host may hold it for a
// moment. Not among the tests run as nobody: it copies a program into the
// build's bin directory.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// A copy of restamp of the test's own, under a name no other test uses
// (ctest runs the tests side by side), held without sharing.
struct HeldProgram {
  explicit HeldProgram(const std::string& copyName) : name(copyName), path(BinaryPath(copyName)) {
    // These starts fail on purpose: they are not the run's to count.
    _putenv_s("DEVARO_START_RETRIES", "");
    fs::remove(path);  // one a run that was killed left
    fs::copy_file(BinaryPath("restamp"), path);
    handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~HeldProgram() {
    Release();
    fs::remove(path);
  }
  void Release() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  const std::string name;
  const fs::path path;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(StartRetry, AProgramHeldForAMomentStartsOnALaterAttempt) {
  if (!UnderWine()) GTEST_SKIP() << "starts are tried again under wine only";
  TempDir tmp;
  ProgramSetup setup;
  setup.cwd = tmp.path;
  setup.args = {"--version"};
  HeldProgram held("held-restamp-1");
  ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
  const int before = StartRetries();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.Release();
  });
  ProgramRun r;
  try {
    r = RunProgram(held.name, setup);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
  release.join();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_GE(StartRetries() - before, 1);
}

TEST(StartRetry, AProgramHeldForGoodFailsAfterTheLastAttemptWithItsError) {
  if (!UnderWine()) GTEST_SKIP() << "starts are tried again under wine only";
  TempDir tmp;
  ProgramSetup setup;
  setup.cwd = tmp.path;
  HeldProgram held("held-restamp-2");
  ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
  const int before = StartRetries();
  try {
    RunProgram(held.name, setup);
    ADD_FAILURE() << "a program held without sharing started";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("CreateProcessW failed for held-restamp-2: error "))
        << e.what();
  }
  EXPECT_EQ(StartRetries() - before, 4);  // five attempts in all
}

}  // namespace
