// SPDX-License-Identifier: MIT
// A damaged DISK I image is never written into: a table whose clusters a
// directory or another file reaches too, or a directory holding one name
// twice, ends the video step and leaves every byte of the image as it was.
// A name twice in a directory no file of the installation lies in damages
// the image as much. A video directory whose own chain is damaged cannot be searched: DISK I
// is asked for again, as its proof file cannot be found there.
#include <algorithm>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/dvsetup/dvsetup_images.h"
#include "tests/platform/fat_image_kit.h"
#include "tests/support/run_program.h"

namespace {

// The offset of the directory entry with the 11-byte name (blank-padded 8.3).
std::size_t EntryOf(const std::vector<std::uint8_t>& image, std::string_view raw) {
  for (std::size_t at = 0; at + 32 <= image.size(); at += 32) {
    if (std::equal(raw.begin(), raw.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) {
      return at;
    }
  }
  ADD_FAILURE() << "no entry " << raw;
  return 0;
}

void SetFirstCluster(std::vector<std::uint8_t>& image, std::size_t entry, std::uint32_t cluster) {
  image[entry + 26] = static_cast<std::uint8_t>(cluster & 0xFF);
  image[entry + 27] = static_cast<std::uint8_t>(cluster >> 8);
}

std::uint32_t FirstCluster(const std::vector<std::uint8_t>& image, std::size_t entry) {
  return static_cast<std::uint32_t>(image[entry + 26] | (image[entry + 27] << 8));
}

TEST_F(DvsetupImagesTest, ADamagedImageIsNeverWrittenInto) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* report;
  };
  const Case cases[] = {
      {"a table's first cluster is its directory's own",
       [](std::vector<std::uint8_t>& b) {
         SetFirstCluster(b, EntryOf(b, "V1      DB "), FirstCluster(b, EntryOf(b, "VIDEO      ")));
       },
       ""},
      {"the table's chain is also its index's",
       [](std::vector<std::uint8_t>& b) {
         SetFirstCluster(b, EntryOf(b, "V1      QX "), FirstCluster(b, EntryOf(b, "V1      DB ")));
       },
       "\r\nCannot read file a:\\video\\V1.DB : Bad file number\r\n"},
      {"the directory holds V1.DB twice",
       [](std::vector<std::uint8_t>& b) {
         const std::size_t index = EntryOf(b, "V1      QX ");
         std::copy_n("V1      DB ", 11, b.begin() + static_cast<std::ptrdiff_t>(index));
       },
       "\r\nCannot read file a:\\video\\*.DB : Permission denied\r\n"},
  };
  const std::vector<std::uint8_t> sound = ImageBytes(one);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> damaged = sound;
    c.damage(damaged);
    PutImageBytes(one, damaged);
    std::filesystem::remove_all(db / "dvaro");
    const ProgramRun r = RunWith(Media({one, two}), "kk");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, c.report);
    if (*c.report == '\0') {
      EXPECT_TRUE(Has(r.out, "Incorrect disk in drive A:")) << r.out;
    }
    EXPECT_FALSE(Has(r.out, "successfully installed"));
    EXPECT_TRUE(ImageBytes(one) == damaged) << "the damaged image was written";
  }
}

TEST_F(DvsetupImagesTest, ANameTwiceInADirectoryNobodyReadsStillStopsEveryWrite) {
  const std::filesystem::path note = root.path / "NOTE1.TXT";
  WriteFile(note, "a note");
  CopyIn(one, note, "::/NOTE1.TXT");
  CopyIn(one, note, "::/NOTE2.TXT");
  std::vector<std::uint8_t> damaged = ImageBytes(one);
  std::copy_n("NOTE1   TXT", 11, damaged.begin() + static_cast<std::ptrdiff_t>(EntryOf(damaged, "NOTE2   TXT")));
  PutImageBytes(one, damaged);
  const ProgramRun r = RunWith(Media({one, two}), "kk");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(Has(r.out, "successfully installed")) << r.out;
  EXPECT_TRUE(ImageBytes(one) == damaged) << "a table of the damaged image was stamped";
}

}  // namespace
