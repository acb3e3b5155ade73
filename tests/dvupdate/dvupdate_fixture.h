// SPDX-License-Identifier: MIT
// The fixture of the dvupdate tests: drive C a temporary root, started in
// the base product's directory C:\DB, which holds QRVLOS2.SOR and the
// installed add-on's dvaro\DVAROOS2.EXE.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

inline std::string Bytes(std::size_t size, char seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 31 + i / 977);
  return s;
}

inline const std::string kCodeLine5 = "\r\nInstallation Unsuccessful - Error Code: 5\r\n";
inline const std::string kAbnormal = "\r\nAbnormal program termination\r\n";

struct DvupdateTest : ::testing::Test {
  void SetUp() override {
    db = root.path / "DB";
    dvaro = db / "dvaro";
    std::filesystem::create_directories(dvaro);
    WriteFile(db / "QRVLOS2.SOR", "\"intl\"" + Bytes(300, 'a'));
    WriteFile(dvaro / "DVAROOS2.EXE", "program");
    SetModifiedTime(db / "QRVLOS2.SOR", 1700000001);  // odd: the copy gets 1700000000
  }
  ProgramSetup SetupFor(std::map<std::string, std::string> extra = {}) {
    ProgramSetup setup;
    setup.cwd = db;
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    for (const auto& [key, value] : extra) setup.env[key] = value;
    return setup;
  }
  ProgramRun Run(std::map<std::string, std::string> extra = {}) {
    return RunProgram("dvupdate", SetupFor(std::move(extra)));
  }
  std::vector<std::string> DvaroNames() { return Names(dvaro); }
  TempDir root;
  std::filesystem::path db, dvaro;
};
