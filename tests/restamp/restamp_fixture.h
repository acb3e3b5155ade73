// SPDX-License-Identifier: MIT
// The fixture of the restamp tests: drive C a temporary root, started in
// C:\QRVL with its sort-order file, the tables in C:\QRVL\DATA.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/tables.h"

struct RestampTest : ::testing::Test {
  void SetUp() override {
    quorvel = root.path / "QRVL";
    data = quorvel / "DATA";
    std::filesystem::create_directories(data);
    WriteFile(quorvel / "QRVLOS2.SOR", kIntl + "rest of the sort order");
  }
  ProgramRun Run(std::vector<std::string> args, std::filesystem::path cwd = {}) {
    ProgramSetup setup;
    setup.cwd = cwd.empty() ? quorvel : cwd;
    setup.args = std::move(args);
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    return RunProgram("restamp", setup);
  }
  TempDir root;
  std::filesystem::path quorvel, data;
};
