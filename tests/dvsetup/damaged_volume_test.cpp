// SPDX-License-Identifier: MIT
// A diskette whose structure is damaged, as fsck.fat -n would find it, is
// never read as good nor written: a file whose own chain is damaged (shared
// with another chain, longer than its size, a loop, a free cluster in it)
// is the read report, and a damaged DISK I gets no stamp, the write report
// for the first table coming before any byte is written. Each run leaves
// both images as they were, byte for byte.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/dvsetup/dvsetup_images.h"
#include "tests/platform/fat_image_kit.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

// The offset of the directory entry with the 11-byte name (blank-padded 8.3).
std::size_t EntryOf(const Bytes& image, std::string_view raw) {
  for (std::size_t at = 0; at + 32 <= image.size(); at += 32) {
    if (std::equal(raw.begin(), raw.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) {
      return at;
    }
  }
  ADD_FAILURE() << "no entry " << raw;
  return 0;
}

std::uint32_t FirstOf(const Bytes& image, std::string_view raw) {
  return Le16(image, EntryOf(image, raw) + 26);
}

void SetFirstOf(Bytes& image, std::string_view raw, std::uint32_t cluster) {
  const std::size_t entry = EntryOf(image, raw);
  image[entry + 26] = static_cast<std::uint8_t>(cluster & 0xFF);
  image[entry + 27] = static_cast<std::uint8_t>(cluster >> 8);
}

void SetSizeOf(Bytes& image, std::string_view raw, std::uint32_t size) {
  const std::size_t entry = EntryOf(image, raw);
  for (std::size_t i = 0; i < 4; ++i) image[entry + 28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

// Sets a cluster's entry in both FATs, FAT12 or FAT16 by the boot sector.
void SetFatEntry(Bytes& image, std::uint32_t cluster, std::uint32_t value) {
  const std::size_t bytesPerSector = Le16(image, 11);
  const std::size_t fatBytes = Le16(image, 22) * bytesPerSector;
  const bool fat16 = std::string_view(reinterpret_cast<const char*>(&image[54]), 5) == "FAT16";
  for (std::size_t fat = 0; fat < image[16]; ++fat) {
    const std::size_t base = Le16(image, 14) * bytesPerSector + fat * fatBytes;
    if (fat16) {
      image[base + cluster * 2] = static_cast<std::uint8_t>(value & 0xFF);
      image[base + cluster * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
      continue;
    }
    const std::size_t at = base + cluster + cluster / 2;
    if (cluster & 1) {
      image[at] = static_cast<std::uint8_t>((image[at] & 0x0F) | ((value << 4) & 0xF0));
      image[at + 1] = static_cast<std::uint8_t>(value >> 4);
    } else {
      image[at] = static_cast<std::uint8_t>(value & 0xFF);
      image[at + 1] = static_cast<std::uint8_t>((image[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    }
  }
}

struct Damage {
  const char* what;
  bool diskTwo;  // the damage is on DISK II
  std::function<void(Bytes&)> apply;
  std::string err;
};

const char kIncorrectDisk[] = "";  // no report: DISK I is asked for again

}  // namespace

struct DamagedVolumeTest : DvsetupImagesTest {
  // Both images damaged as the case says, one run, and what it left.
  void RunDamaged(const Damage& d) {
    SCOPED_TRACE(d.what);
    const fs::path damagedImage = d.diskTwo ? two : one;
    Bytes bytes = ImageBytes(damagedImage);
    d.apply(bytes);
    PutImageBytes(damagedImage, bytes);
    EXPECT_FALSE(FsckClean(damagedImage)) << "fsck.fat finds no damage";
    const Bytes otherBefore = ImageBytes(d.diskTwo ? one : two);
    fs::remove_all(db / "dvaro");
    const ProgramRun r = RunWith(Media({one, two}), "kkkk");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, d.err);
    if (d.err.empty()) {
      EXPECT_TRUE(Has(r.out, "Incorrect disk in drive A:")) << r.out;
    }
    EXPECT_FALSE(Has(r.out, "successfully installed"));
    EXPECT_TRUE(ImageBytes(damagedImage) == bytes) << "the damaged image was written";
    // A sound DISK I is stamped as ever when DISK II is the damaged one.
    if (!d.diskTwo) {
      EXPECT_TRUE(ImageBytes(two) == otherBefore);
    }
  }
};

// Whether the directory holds entry a before entry b: a search meets it
// first. mcopy writes them in the order the host's directory gave them.
bool ListedBefore(const Bytes& image, std::string_view rawA, std::string_view rawB) {
  return EntryOf(image, rawA) < EntryOf(image, rawB);
}

std::string ReadReport(const std::string& path) {
  return "\r\nCannot read file a:\\" + path + " : Bad file number\r\n";
}

// The demo's diskettes damaged as a person's old diskettes are. Both files
// of a cross-link are damaged: the report names the one copied first.
TEST_F(DamagedVolumeTest, TheDemoDiskettesDamaged) {
  MakeDemoImages();
  // The tables are stamped in the order of their directory: a sound first
  // table is refused before any stamp, VIDEO1.DB met first is the read
  // report of its own damaged chain.
  const std::string video =
      ListedBefore(ImageBytes(one), "VIDEO2  DB ", "VIDEO1  DB ")
          ? "\r\nCannot write file a:\\video\\VIDEO2.DB : Bad file number\r\n"
          : ReadReport("video\\VIDEO1.DB");
  const Damage cases[] = {
      {"$MENURPT.R cross-linked onto $HELP.DB", false,
       [](Bytes& b) { SetFirstOf(b, "$MENURPTR  ", FirstOf(b, "$HELP   DB ")); },
       ReadReport("misc\\$HELP.DB")},
      {"DVAROOS2.AUX cross-linked onto DVAROOS2.EXE", true,
       [](Bytes& b) { SetFirstOf(b, "DVAROOS2AUX", FirstOf(b, "DVAROOS2EXE")); },
       ReadReport("dvaro\\DVAROOS2.EXE")},
      // The video directory itself shares the cluster: it cannot be searched.
      {"a video table's chain runs past its size into its directory", false,
       [](Bytes& b) { SetFatEntry(b, FirstOf(b, "VIDEO2  DB "), FirstOf(b, "VIDEO      ")); },
       kIncorrectDisk},
      {"VIDEO1.QX cross-linked onto VIDEO1.DB", false,
       [](Bytes& b) { SetFirstOf(b, "VIDEO1  QX ", FirstOf(b, "VIDEO1  DB ")); }, video},
      // Size 0, the chain kept: never copied as an empty file.
      {"DVAROOS2.MSG of size 0 with its chain", true,
       [](Bytes& b) { SetSizeOf(b, "DVAROOS2MSG", 0); }, ReadReport("dvaro\\DVAROOS2.MSG")},
      {"$HELP.DB of size 0 with its chain", false, [](Bytes& b) { SetSizeOf(b, "$HELP   DB ", 0); },
       ReadReport("misc\\$HELP.DB")},
  };
  const Bytes sound[] = {ImageBytes(one), ImageBytes(two)};
  for (const Damage& d : cases) {
    PutImageBytes(one, sound[0]);
    PutImageBytes(two, sound[1]);
    RunDamaged(d);
  }
}

// Chains that are damaged on their own: FAT16 and FAT12.
TEST_F(DamagedVolumeTest, ChainsOfTheWrongShape) {
  const char* const tableRead = "\r\nCannot read file a:\\video\\V1.DB : Bad file number\r\n";
  const char* const helpRead = "\r\nCannot read file a:\\misc\\$HELP.DB : Bad file number\r\n";
  // A cluster far past the files, free on these diskettes.
  constexpr std::uint32_t kFree = 1000;
  const Damage fat12[] = {
      {"a loop", false, [](Bytes& b) { SetFatEntry(b, FirstOf(b, "V1      DB "), FirstOf(b, "V1      DB ")); },
       tableRead},
      {"a chain into a free cluster", false,
       [](Bytes& b) { SetFatEntry(b, FirstOf(b, "$HELP   DB "), kFree); }, helpRead},
      {"a chain that ends before its size", false,
       [](Bytes& b) { SetSizeOf(b, "$HELP   DB ", 5000); }, helpRead},
  };
  const Bytes sound[] = {ImageBytes(one), ImageBytes(two)};
  for (const Damage& d : fat12) {
    PutImageBytes(one, sound[0]);
    PutImageBytes(two, sound[1]);
    RunDamaged(d);
  }
  MakeDiskImages(16, 16384);
  RunDamaged({"FAT16: a chain past its size", false,
              [](Bytes& b) {
                SetFatEntry(b, FirstOf(b, "V1      DB "), kFree);
                SetFatEntry(b, kFree, 0xFFFF);
              },
              tableRead});
}
