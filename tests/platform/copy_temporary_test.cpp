// SPDX-License-Identifier: MIT
#include "platform/signals/copy_temporary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/drive_sandbox.h"

namespace fs = std::filesystem;

// Checks that one path at a time is held for removal: setting a second path replaces the first,
// and removing or clearing leaves nothing for a later removal to delete.
TEST(CopyTemporary, RemovesOnlyThePublishedFileAndOnlyOnce) {
  const fs::path first = Sandbox().rootD / "first.tmp";
  const fs::path second = Sandbox().rootD / "second.tmp";
  std::ofstream(first) << "x";
  std::ofstream(second) << "y";

  SetCopyTemporary(first.string());
  SetCopyTemporary(second.string());
  RemoveCopyTemporary();
  EXPECT_TRUE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));

  // Made again at the same path, so a removal that still remembered the path would show itself.
  std::ofstream(second) << "y";
  RemoveCopyTemporary();  // already withdrawn
  EXPECT_TRUE(fs::exists(second));

  SetCopyTemporary(first.string());
  ClearCopyTemporary();
  RemoveCopyTemporary();
  EXPECT_TRUE(fs::exists(first));
  fs::remove(first);
  fs::remove(second);
}
