// SPDX-License-Identifier: MIT
// For in-process tests of the platform: before the first platform call, maps
// drive C to a fresh temporary root and D to a second one, and starts in
// C:\Q. The drive table is set once per process, so every test of the
// process shares these roots.
#pragma once

#include <filesystem>

struct DriveSandbox {
  std::filesystem::path rootC;  // host directory of drive C
  std::filesystem::path rootD;  // host directory of drive D
  std::filesystem::path cwd;    // rootC / "Q", the working directory
};

const DriveSandbox& Sandbox();
