// SPDX-License-Identifier: MIT
// The steps both installers take before touching the add-on's files: the
// base product's sort-order file, the add-on's directory and drive, the
// free-space check and the add-on's copy of the sort-order file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The add-on's drive: the upper-case letter of the current drive at start.
extern std::uint16_t InstallDrive;
// The add-on's directory without drive letter: "\DB\dvaro" when started in
// C:\DB, "\dvaro" in a root.
extern std::string TargetDir;

// Longest TargetDir whose derived paths stay within their capacities.
constexpr std::size_t kMaxTargetDirLength = 68;

void RequireBaseFile(std::string_view name);
void LocateTargetDir();
void CheckFreeSpace();
void InstallSortOrder();
