// SPDX-License-Identifier: MIT
// The image reader against images that mkfs.fat made and mtools filled,
// read back by mtools and checked by fsck.fat; and against damaged images.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/media/fat/fat_files.h"
#include "platform/media/fat/fat_layout.h"
#include "platform/media/fat/fat_places.h"
#include "platform/media/fat/fat_volume.h"
#include "tests/platform/fat_image_kit.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Checks the FAT reader against images made by mkfs.fat and mtools, then against images whose
// bytes were changed by hand. A test makes an image, copies files in, mounts it through Mounted,
// finds entries by path and reads or writes through them, and compares the outcome with the known
// data or with what the tools report. Image files are changed by hand before the mount under test,
// and entries found on a sound image serve to aim the damage. Refused writes are checked by
// comparing image bytes as well as return codes.
constexpr FDATE Date(int y, int m, int d) { return static_cast<FDATE>(((y - 1980) << 9) | (m << 5) | d); }
// Seconds are stored halved, so an odd second would be lost and the tests use even ones: 5:06:08
// packs as 5, 6 and 4, which is 0x28C4.
constexpr FTIME Time(int h, int m, int s) { return static_cast<FTIME>((h << 11) | (m << 5) | (s / 2)); }

// Unmounts at the end of its scope, also after a failed mount. It cannot be copied, because two
// destructors would then unmount the same volume.
struct Mounted {
  explicit Mounted(const fs::path& image) { rc = MountFatVolume(image.string(), &volume); }
  ~Mounted() { UnmountFatVolume(&volume); }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  FatVolume volume;
  std::uint16_t rc = 0;
};

// A failed listing marks the test as failed but still returns, so callers check the size before
// they index the result.
std::vector<FatEntry> List(const FatVolume& volume, const FatEntry& dir) {
  std::vector<FatEntry> entries;
  EXPECT_EQ(ListFatDirectory(volume, dir, &entries), NO_ERROR);
  return entries;
}

std::vector<std::string> Names(const std::vector<FatEntry>& entries) {
  std::vector<std::string> names;
  for (const FatEntry& e : entries) names.push_back(e.name);
  return names;
}

// The entry at a path of names below the root, or an entry with no name.
FatEntry Find(const FatVolume& volume, const std::vector<std::string>& path) {
  // Starts at the root and lists one directory for each name. Names are compared exactly, so they
  // must be given as stored, in upper case; a failed listing and a missing name both give an entry
  // with an empty name.
  FatEntry at = FatRootEntry();
  for (const std::string& name : path) {
    std::vector<FatEntry> entries;
    if (ListFatDirectory(volume, at, &entries) != NO_ERROR) return {};
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const FatEntry& e) { return e.name == name; });
    if (it == entries.end()) return {};
    at = *it;
  }
  return at;
}

// Reads from the offset reached so far until a read gives nothing. On an error it returns the
// bytes read before it, and *rc keeps the code of the last read. The chunk must not be 0, or the
// first read would look like the end of the file.
std::string ReadAll(const FatVolume& volume, const FatEntry& file, std::size_t chunk,
                    std::uint16_t* rc = nullptr) {
  std::string all;
  std::vector<std::uint8_t> buffer(chunk);
  while (true) {
    std::size_t got = 0;
    const std::uint16_t r = ReadFatFile(volume, file, all.size(), buffer, &got);
    if (rc) *rc = r;
    if (r != NO_ERROR) return all;
    if (got == 0) return all;
    all.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
}

// Keeps only the digits of mdir's last line, because mdir prints the number in groups with spaces
// between them. If the line has no digits, stoull throws and the test fails.
std::uint64_t FreeBytesByMdir(const fs::path& image) {
  const std::string out = ShellOk("mdir -i " + Quote(image) + " ::/ | grep 'bytes free'");
  std::string digits;
  for (const char c : out) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return std::stoull(digits);
}

// A view, not a copy: the string must live until the call that takes the span returns.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct FatVolumeTest : ::testing::Test {
  void SetUp() override {
    if (const std::string why = FatToolsMissing(); !why.empty()) GTEST_SKIP() << why;
  }
  TempDir tmp;
  // Initialized from tmp, so it must stay declared after it.
  fs::path image = tmp.path / "DISK.IMG";
  fs::path File(const std::string& name, const std::string& bytes) {
    const fs::path p = tmp.path / name;
    WriteFile(p, bytes);
    return p;
  }
};

TEST_F(FatVolumeTest, ListingShowsTheEntriesMtoolsWrote) {
  MakeImage(image, 12, 1440, "-n MYLABEL");
  const fs::path readme = File("readme.txt", "hello\n");
  // An even second, which FAT can store exactly. Shell sets TZ to UTC for touch and mcopy alike,
  // so the time is not shifted between them.
  ShellOk("touch -d '2019-03-04 05:06:08' " + Quote(readme));
  CopyIn(image, readme, "::/");
  CopyIn(image, File("A long file name.txt", "long"), "::/");
  CopyIn(image, File("GONE.TXT", "gone"), "::/");
  CopyIn(image, File("SYS.BIN", std::string(700, 's')), "::/");
  ShellOk("mmd -i " + Quote(image) + " ::/SUB");
  CopyIn(image, File("UP.TXT", "up"), "::/SUB/UP.TXT");
  ShellOk("mattrib -i " + Quote(image) + " +h +r ::/SUB/UP.TXT");
  ShellOk("mattrib -i " + Quote(image) + " +s ::/SYS.BIN");
  // Deleted only after SYS.BIN and SUB have been made, so that neither takes over its slot and a
  // deleted entry stays in the middle of the root.
  ShellOk("mdel -i " + Quote(image) + " ::/GONE.TXT");

  Mounted m(image);
  ASSERT_EQ(m.rc, NO_ERROR);
  EXPECT_FALSE(m.volume.fat16);
  EXPECT_TRUE(m.volume.writable);
  const std::vector<FatEntry> root = List(m.volume, FatRootEntry());
  // No label, no long-name parts, nothing deleted: the short names as stored.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"README.TXT", "ALONGF~1.TXT", "SYS.BIN", "SUB"}));
  ASSERT_EQ(root.size(), 4u);
  EXPECT_EQ(root[0].size, 6u);
  EXPECT_EQ(root[0].writeDate, Date(2019, 3, 4));
  EXPECT_EQ(root[0].writeTime, Time(5, 6, 8));
  // The archive bit is left out of the comparison; the other attributes must be clear.
  EXPECT_EQ(root[0].attributes & ~FILE_ARCHIVED, 0);
  EXPECT_EQ(root[2].size, 700u);
  EXPECT_EQ(root[2].attributes & (FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY), FILE_SYSTEM);
  EXPECT_EQ(root[3].attributes & FILE_DIRECTORY, FILE_DIRECTORY);
  EXPECT_EQ(ReadAll(m.volume, root[1], 512), "long");

  const std::vector<FatEntry> sub = List(m.volume, root[3]);
  EXPECT_EQ(Names(sub), std::vector<std::string>{"UP.TXT"});  // no "." or ".."
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].attributes & (FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY),
            FILE_HIDDEN | FILE_READONLY);
  EXPECT_EQ(ReadAll(m.volume, sub[0], 512), "up");
  FatEntry notDir = sub[0];
  std::vector<FatEntry> none;
  EXPECT_EQ(ListFatDirectory(m.volume, notDir, &none), ERROR_PATH_NOT_FOUND);

  // A name whose first byte is 0xE5 is stored with 0x05 there.
  std::vector<std::uint8_t> bytes = ImageBytes(image);
  // 0xE5 itself in this byte marks a deleted entry, so the reader has to turn 0x05 back into 0xE5
  // instead of skipping the file.
  bytes[root[0].entryOffset] = 0x05;
  PutImageBytes(image, bytes);
  Mounted again(image);
  ASSERT_EQ(again.rc, NO_ERROR);
  // The literal is split because the hex escape would otherwise take the following E, A and D as
  // more of its digits.
  EXPECT_EQ(List(again.volume, FatRootEntry())[0].name, "\xE5" "EADME.TXT");
}

struct Format {
  int fatBits;
  int kilobytes;
  const char* options;
  std::size_t fileSize;
};

TEST_F(FatVolumeTest, EveryFormatReadsByteExactWithItsFreeSpace) {
  const Format formats[] = {
      {12, 160, "", 60000},        {12, 360, "", 200000},   {12, 720, "", 300000},
      {12, 1440, "", 1000000},     {12, 1440, "-S 1024", 700000}, {12, 2880, "", 2000000},
      {16, 16384, "", 5000000},    {16, 32768, "", 9000000},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(std::to_string(f.fatBits) + " " + std::to_string(f.kilobytes) + " " + f.options);
    // mkfs.fat -C does not write over an existing file, so the image of the round before has to
    // go.
    fs::remove(image);
    MakeImage(image, f.fatBits, f.kilobytes, f.options);
    // The size also seeds the pattern, so data left from another format would not pass.
    const std::string data = PatternBytes(f.fileSize, static_cast<std::uint32_t>(f.kilobytes));
    ShellOk("mmd -i " + Quote(image) + " ::/DIR");
    CopyIn(image, File("DATA.BIN", data), "::/DIR/DATA.BIN");

    Mounted m(image);
    ASSERT_EQ(m.rc, NO_ERROR);
    EXPECT_EQ(m.volume.fat16, f.fatBits == 16);
    const FatEntry file = Find(m.volume, {"DIR", "DATA.BIN"});
    ASSERT_EQ(file.name, "DATA.BIN");
    EXPECT_EQ(file.size, f.fileSize);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(ReadAll(m.volume, file, 65536) == data);
    FSALLOCATE space{};
    ASSERT_EQ(QueryFatSpace(m.volume, &space), NO_ERROR);
    // Free units times sectors in a unit times bytes in a sector must equal mdir's count. The
    // first factor is widened so the product is formed in 64 bits.
    EXPECT_EQ(std::uint64_t{space.cUnitAvail} * space.cSectorUnit * space.cbSector,
              FreeBytesByMdir(image));
  }
}

TEST_F(FatVolumeTest, AClassicDisketteWithoutParameterBlockIsKnownBySizeAndMedia) {
  // One boot sector, two FATs of one sector and 64 root entries of 32 bytes (4 sectors) take 7 of
  // the 320 sectors, which leaves the 313 clusters expected below.
  MakeImage(image, 12, 160, "-s 1 -r 64 -f 2 -R 1 -M 0xFE -g 1/8");
  const std::string data = PatternBytes(40000, 7);
  CopyIn(image, File("OLD.DAT", data), "::/");
  std::vector<std::uint8_t> bytes = ImageBytes(image);
  std::fill(bytes.begin(), bytes.begin() + 512, 0);  // no jump, no parameter block, no signature
  // The first byte alone looks like a jump again; the rest of the boot sector stays zero. What
  // still tells the format is the image's size and the media byte at the start of the FAT.
  bytes[0] = 0xEB;
  PutImageBytes(image, bytes);
  Mounted m(image);
  ASSERT_EQ(m.rc, NO_ERROR);
  EXPECT_EQ(m.volume.clusterCount, 313u);
  EXPECT_TRUE(ReadAll(m.volume, Find(m.volume, {"OLD.DAT"}), 4096) == data);
}

TEST_F(FatVolumeTest, AFragmentedFileReadsAcrossItsChainInAnyChunks) {
  MakeImage(image, 12, 1440);
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    CopyIn(image, File(name, PatternBytes(name[0] == 'D' ? 7000 : 2600, 1)), std::string("::/") + name);
  }
  // Leaves holes of 6 clusters (2600 bytes) and 14 clusters (7000 bytes) between files that stay,
  // for BIG to be spread over.
  ShellOk("mdel -i " + Quote(image) + " ::/B ::/D");
  const std::string big = PatternBytes(60001, 99);
  CopyIn(image, File("BIG", big), "::/BIG");

  Mounted m(image);
  ASSERT_EQ(m.rc, NO_ERROR);
  const FatEntry file = Find(m.volume, {"BIG"});
  std::vector<std::uint32_t> chain;
  // 60001 bytes need 118 clusters of 512: 117 hold 59904, and the last holds 97.
  ASSERT_EQ(WalkFatChain(m.volume, file.firstCluster, 118, &chain), NO_ERROR);
  std::size_t runs = 1;
  // Odd and even clusters take their 12 bits from different halves of a byte pair, so the chain
  // must contain both to test both ways of decoding.
  bool odd = false, even = false;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i > 0 && chain[i] != chain[i - 1] + 1) ++runs;
    (chain[i] & 1 ? odd : even) = true;
  }
  EXPECT_GE(runs, 3u) << "mtools did not fragment the file";
  EXPECT_TRUE(odd && even);
  // One byte at a time, just below, at and just above a sector, several clusters at once, and more
  // than the whole file.
  for (const std::size_t chunk : {1u, 511u, 512u, 513u, 4096u, 70000u}) {
    SCOPED_TRACE(chunk);
    EXPECT_TRUE(ReadAll(m.volume, file, chunk) == big);
  }
  // The peer agrees on the bytes: what mtype reads is what the reader read.
  EXPECT_TRUE(ShellOk("mtype -i " + Quote(image) + " ::/BIG") == big);
}

TEST_F(FatVolumeTest, InPlaceWritesAndStampsAreSeenByMtoolsAndFsckIsClean) {
  MakeImage(image, 12, 1440);
  CopyIn(image, File("FILLER", PatternBytes(1500, 3)), "::/");
  CopyIn(image, File("GAP", PatternBytes(1000, 3)), "::/");
  CopyIn(image, File("OTHER", PatternBytes(2000, 5)), "::/");
  ShellOk("mdel -i " + Quote(image) + " ::/GAP");
  std::string data = PatternBytes(5000, 4);
  CopyIn(image, File("VIDEO.TBL", data), "::/");  // two clusters in the gap, the rest after OTHER
  const std::vector<std::uint8_t> before = ImageBytes(image);

  {
    Mounted m(image);
    ASSERT_EQ(m.rc, NO_ERROR);
    const FatEntry file = Find(m.volume, {"VIDEO.TBL"});
    // Bytes 300 to 1799 lie in the first four clusters and cross the break at 1024. Both ends fall
    // inside a sector, so the bytes around them in those sectors must survive.
    const std::string patch = PatternBytes(1500, 77);
    std::size_t put = 0;
    ASSERT_EQ(WriteFatFile(m.volume, file, 300, Bytes(patch), &put), NO_ERROR);
    EXPECT_EQ(put, patch.size());
    data.replace(300, patch.size(), patch);
    EXPECT_TRUE(ReadAll(m.volume, file, 4096) == data);

    // Nothing that would grow the file.
    EXPECT_EQ(WriteFatFile(m.volume, file, 4999, Bytes("ab"), &put), ERROR_WRITE_PROTECT);
    // 4999 + 2 is one byte past the end, and the write is refused whole: even the byte that would
    // fit is not counted as written.
    EXPECT_EQ(put, 0u);
    EXPECT_EQ(WriteFatFile(m.volume, file, 6000, Bytes("a"), &put), ERROR_WRITE_PROTECT);
    // An empty write at the very end grows nothing and so succeeds.
    EXPECT_EQ(WriteFatFile(m.volume, file, 5000, Bytes(""), &put), NO_ERROR);
    EXPECT_EQ(StampFatEntry(m.volume, file, Date(2021, 7, 8), Time(9, 10, 12)), NO_ERROR);
    // The root has no directory entry of its own that could hold a stamp.
    EXPECT_EQ(StampFatEntry(m.volume, FatRootEntry(), Date(2021, 7, 8), 0), ERROR_ACCESS_DENIED);

    // Only the file's data bytes and its entry's four stamp bytes changed.
    std::vector<std::uint32_t> chain;
    // 5000 bytes take 10 clusters, the last only partly filled.
    ASSERT_EQ(WalkFatChain(m.volume, file.firstCluster, 10, &chain), NO_ERROR);
    EXPECT_NE(chain[2], chain[1] + 1) << "the write should cross a break in the chain";
    const std::vector<std::uint8_t> after = ImageBytes(image);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] == before[i]) continue;
      // Bytes 22 to 25 of a directory entry hold the write time and the write date, two bytes
      // each.
      const bool stamp = i >= file.entryOffset + 22 && i < file.entryOffset + 26;
      const bool inFile = std::any_of(chain.begin(), chain.end(), [&](std::uint32_t c) {
        return i >= ClusterOffset(m.volume, c) && i < ClusterOffset(m.volume, c) + 512;
      });
      ASSERT_TRUE(stamp || inFile) << "byte " << i << " changed";
    }
  }
  EXPECT_TRUE(ShellOk("mtype -i " + Quote(image) + " ::/VIDEO.TBL") == data);
  EXPECT_NE(ShellOk("mdir -i " + Quote(image) + " ::/VIDEO.TBL").find("2021-07-08   9:10"),
            std::string::npos);
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

TEST_F(FatVolumeTest, AReadOnlyImageIsAWriteProtectedDiskette) {
  MakeImage(image, 12, 720);
  CopyIn(image, File("T.DAT", "table"), "::/");
  ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  const std::vector<std::uint8_t> before = ImageBytes(image);
  {
    Mounted m(image);
    ASSERT_EQ(m.rc, NO_ERROR);
    EXPECT_FALSE(m.volume.writable);
    const FatEntry file = Find(m.volume, {"T.DAT"});
    EXPECT_EQ(ReadAll(m.volume, file, 512), "table");
    // Starts at 1 so that the refused write has to set it to 0 itself.
    std::size_t put = 1;
    EXPECT_EQ(WriteFatFile(m.volume, file, 0, Bytes("T"), &put), ERROR_WRITE_PROTECT);
    EXPECT_EQ(put, 0u);
    EXPECT_EQ(StampFatEntry(m.volume, file, Date(2000, 1, 1), 0), ERROR_WRITE_PROTECT);
  }
  EXPECT_TRUE(ImageBytes(image) == before);
}

TEST_F(FatVolumeTest, NoImageIsAnEmptyDrive) {
  FatVolume v;
  EXPECT_EQ(MountFatVolume((tmp.path / "NOSUCH.IMG").string(), &v), ERROR_NOT_READY);
  EXPECT_EQ(MountFatVolume(tmp.path.string(), &v), ERROR_NOT_READY);  // a directory
  EXPECT_EQ(MountFatVolume(File("EMPTY.IMG", "").string(), &v), ERROR_NOT_READY);
  EXPECT_EQ(MountFatVolume(File("TEXT.IMG", std::string(4096, 'x')).string(), &v), ERROR_NOT_READY);
  // Exactly the size of a 1440 KiB diskette, so the size alone must not pass for a format when the
  // contents are all zero.
  EXPECT_EQ(MountFatVolume(File("ZERO.IMG", std::string(1474560, '\0')).string(), &v),
            ERROR_NOT_READY);
  MakeImage(tmp.path / "F32.IMG", 32, 40000);
  EXPECT_EQ(MountFatVolume((tmp.path / "F32.IMG").string(), &v), ERROR_NOT_READY);
  // The failed mounts leave no file open in v, and a listing on such a volume answers as an empty
  // drive does.
  EXPECT_EQ(v.fd, -1);
  std::vector<FatEntry> entries;
  EXPECT_EQ(ListFatDirectory(v, FatRootEntry(), &entries), ERROR_NOT_READY);
}

// A boot sector with 512-byte sectors, one per cluster, one reserved
// sector, one FAT of fatSectors and a one-sector root.
std::vector<std::uint8_t> BootSector(std::uint32_t clusters, std::uint32_t fatSectors) {
  std::vector<std::uint8_t> s(512);
  // The reserved sector, the FAT, the root and one sector for each cluster.
  const std::uint32_t total = 1 + fatSectors + 1 + clusters;
  s[0] = 0xEB;
  // Numbers are stored low byte first, so 0x00, 0x02 is 512. The 16 root entries of 32 bytes fill
  // exactly one sector.
  s[11] = 0x00, s[12] = 0x02, s[13] = 1, s[14] = 1, s[16] = 1, s[17] = 16, s[21] = 0xF8;
  s[22] = static_cast<std::uint8_t>(fatSectors), s[23] = static_cast<std::uint8_t>(fatSectors >> 8);
  // A total that does not fit 16 bits goes into the 32-bit field at 32, and the 16-bit field stays
  // 0. 65524 clusters with a FAT of 256 sectors make 65782 sectors and need it.
  if (total < 0x10000) {
    s[19] = static_cast<std::uint8_t>(total), s[20] = static_cast<std::uint8_t>(total >> 8);
  } else {
    for (int i = 0; i < 4; ++i) s[32 + i] = static_cast<std::uint8_t>(total >> (8 * i));
  }
  return s;
}

TEST(FatBootSector, TheClusterCountAloneDecidesTheFatKind) {
  struct Case {
    std::uint32_t clusters;
    std::uint32_t fatSectors;
    std::uint16_t rc;
    bool fat16;
  };
  // The FAT needs entries for two more than the cluster count, because numbering starts at 2. 4084
  // clusters at 12 bits take 6129 bytes, so 12 sectors are enough and 11 are not; 4085 at 16 bits
  // take 8174 bytes, so 16 and not 15; 65524 take 131052 bytes, so 256 and not 255.
  const Case cases[] = {
      {1, 1, NO_ERROR, false},          {4084, 12, NO_ERROR, false}, {4084, 11, ERROR_READ_FAULT, false},
      {4085, 16, NO_ERROR, true},       {4085, 15, ERROR_READ_FAULT, true},
      {65524, 256, NO_ERROR, true},     {65524, 255, ERROR_READ_FAULT, true},
      {65525, 256, ERROR_NOT_READY, true},  // a FAT32 volume's count: not a diskette here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clusters);
    const std::vector<std::uint8_t> sector = BootSector(c.clusters, c.fatSectors);
    const std::uint64_t size = (1 + c.fatSectors + 1 + std::uint64_t{c.clusters}) * 512;
    FatVolume v;
    EXPECT_EQ(ParseFatBootSector(sector, size, &v), c.rc);
    // An image without its unused tail is read; one that ends inside its
    // root directory is not.
    EXPECT_EQ(ParseFatBootSector(sector, size - 1, &v), c.rc);
    EXPECT_EQ(ParseFatBootSector(sector, (1 + c.fatSectors + 1) * 512 - 1, &v), ERROR_READ_FAULT);
    if (c.rc != NO_ERROR) continue;
    // The last of the three parses failed, so these checks also need it to leave the layout in v
    // and not clear it.
    EXPECT_EQ(v.clusterCount, c.clusters);
    EXPECT_EQ(v.fat16, c.fat16);
    EXPECT_EQ(v.dataOffset, (1 + c.fatSectors + 1) * 512u);
  }
}

// A bad boot sector, from SectorSize1000 to NoRootEntries and FatTooSmall, is found at the mount.
// The others leave the boot sector sound, so the volume mounts and the damage shows only when the
// file or directory is used.
enum class Damage {
  Truncated, SectorSize1000, ClusterSize3, NoReservedSector, NoFat, ThreeFats, NoRootEntries,
  FatTooSmall, LoopingChain, ChainIntoFree, ChainPastVolume, ChainIntoReserved,
  ChainEndsEarly, BadClusterMark, FileWithoutCluster, EndlessDirectory, DirectoryIntoFree,
  DirectoryPastVolume,
};

// Where the mount fails, access is 0 and not looked at, because the loop goes on to the next case
// first.
struct DamageCase {
  Damage damage;
  const char* name;
  std::uint16_t mount;   // MountFatVolume's answer
  std::uint16_t access;  // listing SUB and reading FILE.BIN, when mounted
};

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Where the clusters begin in mkfs.fat's 1.44 MB layout (33 sectors).
constexpr std::size_t kDataOffset = 33 * 512;

// FILE.BIN holds 3 clusters from fileFirst; SUB is one cluster at subFirst.
void Apply(Damage d, std::vector<std::uint8_t>& b, const FatEntry& file, const FatEntry& sub) {
  const std::uint32_t f = file.firstCluster;
  switch (d) {
    // Cluster numbers start at 2, so cluster c begins (c - 2) * 512 bytes into the data. With f =
    // 3 the cut is 1536 bytes in, where cluster 5 begins: the file's first two clusters remain and
    // its third is gone.
    case Damage::Truncated: b.resize(kDataOffset + std::size_t{f} * 512); break;  // at cluster f + 2
    case Damage::SectorSize1000: Put16(b, 11, 1000); break;
    case Damage::ClusterSize3: b[13] = 3; break;
    case Damage::NoReservedSector: Put16(b, 14, 0); break;
    case Damage::NoFat: b[16] = 0; break;
    case Damage::ThreeFats: b[16] = 3; break;
    case Damage::NoRootEntries: Put16(b, 17, 0); break;
    // One sector holds 341 entries of 12 bits, far fewer than the volume has clusters.
    case Damage::FatTooSmall: Put16(b, 22, 1); break;
    // SetFat12Entry changes only the first FAT. The second still has the sound chain, and the
    // reader must report the error all the same.
    case Damage::LoopingChain: SetFat12Entry(b, f + 1, f); break;
    case Damage::ChainIntoFree: SetFat12Entry(b, f + 1, 2000); break;
    // With 2847 clusters the highest number is 2848, so 2850 lies outside the volume.
    case Damage::ChainPastVolume: SetFat12Entry(b, f + 1, 2849 + 1); break;
    case Damage::ChainIntoReserved: SetFat12Entry(b, f, 1); break;
    // Two clusters hold 1024 bytes, fewer than the file's 1300.
    case Damage::ChainEndsEarly: SetFat12Entry(b, f + 1, 0xFFF); break;
    case Damage::BadClusterMark: SetFat12Entry(b, f + 2, 0xFF7); break;  // in place of its end
    case Damage::FileWithoutCluster: Put16(b, file.entryOffset + 26, 0); break;
    // SUB's cluster has free slots after its few entries, so a listing that stopped at the first
    // unused one would never notice the loop; the chain itself has to be checked.
    case Damage::EndlessDirectory: SetFat12Entry(b, sub.firstCluster, sub.firstCluster); break;
    case Damage::DirectoryIntoFree: SetFat12Entry(b, sub.firstCluster, 2500); break;
    case Damage::DirectoryPastVolume: Put16(b, sub.entryOffset + 26, 4000); break;
  }
}

TEST_F(FatVolumeTest, DamagedImagesAreDiskErrorsOnFirstAccess) {
  constexpr std::uint16_t kDisk = ERROR_READ_FAULT;
  const DamageCase cases[] = {
      {Damage::Truncated, "image cut before the file's last cluster", NO_ERROR, kDisk},
      {Damage::SectorSize1000, "sector size 1000", kDisk, 0},
      {Damage::ClusterSize3, "3 sectors a cluster", kDisk, 0},
      {Damage::NoReservedSector, "no reserved sector", kDisk, 0},
      {Damage::NoFat, "no FAT", kDisk, 0},
      {Damage::ThreeFats, "three FATs", kDisk, 0},
      {Damage::NoRootEntries, "no root entries", kDisk, 0},
      {Damage::FatTooSmall, "FAT too small for the clusters", kDisk, 0},
      {Damage::LoopingChain, "chain loops", NO_ERROR, kDisk},
      {Damage::ChainIntoFree, "chain into a free cluster", NO_ERROR, kDisk},
      {Damage::ChainPastVolume, "chain past the volume", NO_ERROR, kDisk},
      {Damage::ChainIntoReserved, "chain into reserved value", NO_ERROR, kDisk},
      {Damage::ChainEndsEarly, "chain shorter than the size", NO_ERROR, kDisk},
      {Damage::BadClusterMark, "chain into a bad cluster", NO_ERROR, kDisk},
      {Damage::FileWithoutCluster, "size without a cluster", NO_ERROR, kDisk},
      {Damage::EndlessDirectory, "directory never ends", NO_ERROR, kDisk},
      {Damage::DirectoryIntoFree, "directory into a free cluster", NO_ERROR, kDisk},
      {Damage::DirectoryPastVolume, "directory past the volume", NO_ERROR, kDisk},
  };
  const fs::path clean = tmp.path / "CLEAN.IMG";
  MakeImage(clean, 12, 1440);
  ShellOk("mmd -i " + Quote(clean) + " ::/SUB");
  CopyIn(clean, File("FILE.BIN", PatternBytes(1300, 1)), "::/FILE.BIN");
  CopyIn(clean, File("IN.TXT", "in"), "::/SUB/IN.TXT");
  // Both entries come from the sound image. The damaged ones are copies of it, so the offsets and
  // clusters hold for them too.
  FatEntry file, sub;
  {
    Mounted m(clean);
    ASSERT_EQ(m.rc, NO_ERROR);
    ASSERT_EQ(m.volume.clusterCount, 2847u);
    file = Find(m.volume, {"FILE.BIN"});
    sub = Find(m.volume, {"SUB"});
    // Apply counts on f + 1 following f; if mcopy placed the file otherwise, the edits would
    // damage something else.
    ASSERT_EQ(Fat12Entry(ImageBytes(clean), file.firstCluster), file.firstCluster + 1);
  }
  const std::vector<std::uint8_t> pristine = ImageBytes(clean);
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = pristine;
    Apply(c.damage, bytes, file, sub);
    PutImageBytes(image, bytes);
    Mounted m(image);
    EXPECT_EQ(m.rc, c.mount);
    if (m.rc != NO_ERROR) {
      EXPECT_EQ(m.volume.fd, -1);
      continue;
    }
    const bool dirCase = c.damage == Damage::EndlessDirectory ||
                         c.damage == Damage::DirectoryIntoFree ||
                         c.damage == Damage::DirectoryPastVolume;
    // The root lies in a fixed area outside the cluster chains, so the name is still found in the
    // damaged images that mount.
    const FatEntry target = Find(m.volume, {dirCase ? "SUB" : "FILE.BIN"});
    ASSERT_FALSE(target.name.empty());
    std::uint16_t rc = 0;
    if (dirCase) {
      std::vector<FatEntry> entries;
      rc = ListFatDirectory(m.volume, target, &entries);
      // A directory that cannot be read to its end gives no entries at all, not the ones met
      // before the damage.
      EXPECT_TRUE(entries.empty());
    } else {
      ReadAll(m.volume, target, 512, &rc);
      std::size_t put = 1;
      // The byte would go into the first cluster, which is often sound, yet damage further along
      // the chain must refuse it too. So the chain has to be checked before anything is written.
      EXPECT_EQ(WriteFatFile(m.volume, target, 0, Bytes("x"), &put), c.access);
      EXPECT_EQ(put, 0u);
    }
    EXPECT_EQ(rc, c.access);
    EXPECT_TRUE(ImageBytes(image) == bytes) << "a damaged image was written";
  }
}

TEST_F(FatVolumeTest, ACrossLinkedOrTwiceNamedFileIsNeverWrittenInto) {
  const fs::path clean = tmp.path / "CLEAN.IMG";
  MakeImage(clean, 12, 1440);
  ShellOk("mmd -i " + Quote(clean) + " ::/SUB");
  CopyIn(clean, File("A.BIN", "first"), "::/A.BIN");
  CopyIn(clean, File("B.BIN", "second"), "::/B.BIN");
  FatEntry a, b, sub;
  {
    Mounted m(clean);
    ASSERT_EQ(m.rc, NO_ERROR);
    a = Find(m.volume, {"A.BIN"});
    b = Find(m.volume, {"B.BIN"});
    sub = Find(m.volume, {"SUB"});
    std::size_t put = 0;
    EXPECT_EQ(WriteFatFile(m.volume, a, 0, Bytes("F"), &put), NO_ERROR);  // sound: written
  }
  // Taken after the write above, so the comparisons below start from an image that already holds
  // it.
  const std::vector<std::uint8_t> pristine = ImageBytes(clean);
  // Changes only the first-cluster field of the entry, bytes 26 and 27; the FAT stays as it was,
  // so the fault lies in two entries sharing a cluster.
  auto pointAt = [](std::vector<std::uint8_t>& bytes, const FatEntry& e, std::uint32_t cluster) {
    bytes[e.entryOffset + 26] = static_cast<std::uint8_t>(cluster & 0xFF);
    bytes[e.entryOffset + 27] = static_cast<std::uint8_t>(cluster >> 8);
  };
  struct Case {
    const char* what;
    std::uint32_t cluster;  // A.BIN's first cluster becomes this one
    std::vector<std::string> refused;
  };
  // In the first case B.BIN shares nothing and is not tried. In the second a write through either
  // name would change the other file, so both are refused.
  const Case cases[] = {{"A.BIN in SUB's cluster", sub.firstCluster, {"A.BIN"}},
                        {"A.BIN and B.BIN one chain", b.firstCluster, {"A.BIN", "B.BIN"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = pristine;
    pointAt(bytes, a, c.cluster);
    PutImageBytes(image, bytes);
    Mounted m(image);
    ASSERT_EQ(m.rc, NO_ERROR);
    std::uint16_t rc = 1;
    ReadAll(m.volume, Find(m.volume, {"A.BIN"}), 512, &rc);
    EXPECT_EQ(rc, ERROR_READ_FAULT);  // its own chain is damaged
    for (const std::string& name : c.refused) {
      std::size_t put = 1;
      EXPECT_EQ(WriteFatFile(m.volume, Find(m.volume, {name}), 0, Bytes("X"), &put),
                ERROR_READ_FAULT)
          << name;
      EXPECT_EQ(put, 0u);
    }
    EXPECT_TRUE(ImageBytes(image) == bytes) << "a cross-linked cluster was written";
  }

  // B.BIN renamed A.BIN: the root holds one name twice.
  std::vector<std::uint8_t> bytes = pristine;
  // Stored names have no dot: 8 bytes padded with blanks, then 3 for the extension. The count of
  // 11 keeps the literal's closing zero out of the entry.
  std::copy_n("A       BIN", 11, bytes.begin() + static_cast<std::ptrdiff_t>(b.entryOffset));
  PutImageBytes(image, bytes);
  Mounted m(image);
  ASSERT_EQ(m.rc, NO_ERROR);
  EXPECT_EQ(FindFatPlace(m.volume, {"A.BIN"}).error, ERROR_READ_FAULT);
  // Look-up ignores case, so the lower-case name meets the same two entries.
  EXPECT_EQ(FindFatPlace(m.volume, {"a.bin"}).error, ERROR_READ_FAULT);
  EXPECT_EQ(FindFatPlace(m.volume, {"SUB"}).error, NO_ERROR);  // the other names still serve
  std::vector<FatEntry> matches;
  EXPECT_EQ(ListFatMatches(m.volume, FatRootEntry(), "*.BIN", 0, &matches), ERROR_READ_FAULT);
  // With two entries of one name among the matches, none are handed out, not even the first.
  EXPECT_TRUE(matches.empty());
  EXPECT_EQ(ListFatMatches(m.volume, FatRootEntry(), "A.BIN", 0, &matches), ERROR_READ_FAULT);
  // The doubled name is not among this pattern's matches, so the search succeeds.
  EXPECT_EQ(ListFatMatches(m.volume, FatRootEntry(), "SUB", FILE_DIRECTORY, &matches), NO_ERROR);
  EXPECT_EQ(matches.size(), 1u);
}

}  // namespace
