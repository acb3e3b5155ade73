// SPDX-License-Identifier: MIT
// Snapshots of the cell screen that a test driver writes to a file, for
// tests to compare with what the terminal shows.
#pragma once

#include <string>
#include <vector>

#include "platform/console/cell_screen.h"

// Appends the current cell screen, cursor and cursor type to the file.
void AppendSnapshot(const std::string& path);
std::vector<CellScreen> ReadSnapshots(const std::string& path);
