// SPDX-License-Identifier: MIT
// A fuzz target for the diskette image reader: the input is an image. It is
// mounted, every directory is walked, every file read, and one file written
// in place and stamped. Beyond "no crash" it checks that every byte the
// reader moves lies inside the image, that chains stay within the cluster
// count, that what a file reads is what its chain holds, and that a write
// changes nothing but the written bytes of the file's own clusters, and
// that every write lands in a cluster owned by the written file alone, and
// that no file is read whole whose chain is damaged (out of the volume, a
// loop, a free, reserved or bad cluster, longer or shorter than its size
// needs, or shared with another chain).
//
// An input of odd length is a short image: its last byte is dropped and the
// rest padded with zeros to the size its boot sector claims (at most 4 MiB),
// so that small inputs can hold FAT16 volumes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/media/fat/fat_layout.h"
#include "platform/media/fat/fat_volume.h"
#include "platform/media/fat/sector_source.h"

namespace {

int imageFd = -1;  // the reader's descriptor of the mounted image
std::uint64_t imageSize = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

std::vector<std::uint8_t> Snapshot() {
  std::vector<std::uint8_t> bytes(imageSize);
  Check(pread(imageFd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()), "snapshot");
  return bytes;
}

std::uint32_t ClaimedBytes(const std::vector<std::uint8_t>& b) {
  if (b.size() < 40) return 0;
  const std::uint32_t bps = b[11] | (b[12] << 8);
  std::uint32_t total = b[19] | (b[20] << 8);
  if (total == 0) total = b[32] | (b[33] << 8) | (b[34] << 16) | (static_cast<std::uint32_t>(b[35]) << 24);
  const std::uint64_t claimed = std::uint64_t{bps} * total;
  return claimed <= (4u << 20) ? static_cast<std::uint32_t>(claimed) : 0;
}

std::uint32_t ReferenceNext(const FatVolume& v, const std::vector<std::uint8_t>& image,
                            std::uint32_t cluster) {
  if (v.fat16) {
    const std::uint64_t at = v.fatOffset + std::uint64_t{cluster} * 2;
    return image[at] | (image[at + 1] << 8);
  }
  const std::uint64_t at = v.fatOffset + cluster + cluster / 2;
  const std::uint32_t pair = image[at] | (image[at + 1] << 8);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

// Whether the cluster lies inside the image (an image may be cut short).
bool InImage(const FatVolume& v, const std::vector<std::uint8_t>& image, std::uint32_t cluster) {
  return v.dataOffset + std::uint64_t{cluster - 1} * v.bytesPerCluster <= image.size();
}

// The reference model of a file: the image offsets of its bytes, from the
// FAT bytes of the image itself (first FAT), walked without any checks but a
// step bound. Empty when the chain is too short.
std::vector<std::uint64_t> ReferencePlaces(const FatVolume& v, const std::vector<std::uint8_t>& image,
                                           const FatEntry& file) {
  std::vector<std::uint64_t> places;
  std::uint32_t cluster = file.firstCluster;
  for (std::uint32_t step = 0; places.size() < file.size; ++step) {
    if (step > v.clusterCount || cluster < 2 || cluster > v.clusterCount + 1 ||
        !InImage(v, image, cluster)) {
      return {};
    }
    const std::uint64_t start = v.dataOffset + std::uint64_t{cluster - 2} * v.bytesPerCluster;
    for (std::uint32_t i = 0; i < v.bytesPerCluster && places.size() < file.size; ++i) {
      places.push_back(start + i);
    }
    cluster = ReferenceNext(v, image, cluster);
  }
  return places;
}

// The reference model of ownership: for each cluster, how many chains of
// live entries (files and directories, every directory reached from the
// root) pass through it, from the image's bytes.
std::vector<int> ReferenceOwners(const FatVolume& v, const std::vector<std::uint8_t>& image) {
  std::vector<int> owners(std::size_t{v.clusterCount} + 2);
  auto chainOf = [&](std::uint32_t first) {
    std::vector<std::uint32_t> chain;
    std::set<std::uint32_t> seen;
    for (std::uint32_t c = first;
         c >= 2 && c <= v.clusterCount + 1 && InImage(v, image, c) && seen.insert(c).second;
         c = ReferenceNext(v, image, c)) {
      chain.push_back(c);
    }
    return chain;
  };
  // Each directory as the regions of its entries: the root's, or one per cluster.
  std::vector<std::vector<std::uint64_t>> directories{{}};
  std::set<std::uint32_t> seen;
  for (std::size_t d = 0; d < directories.size(); ++d) {
    const bool root = d == 0;
    const std::uint64_t length = root ? std::uint64_t{v.rootEntries} * 32 : v.bytesPerCluster;
    const std::vector<std::uint64_t> starts = root ? std::vector<std::uint64_t>{v.rootOffset}
                                                   : directories[d];
    bool ended = false;
    for (std::size_t r = 0; r < starts.size() && !ended; ++r) {
      for (std::uint64_t at = starts[r]; at + 32 <= starts[r] + length; at += 32) {
        const std::uint8_t* e = image.data() + at;
        if (e[0] == 0) {
          ended = true;  // the end mark ends the whole directory
          break;
        }
        if (e[0] == 0xE5 || e[0] == '.' || (e[11] & 0x3F) == 0x0F || (e[11] & 0x08)) continue;
        const std::uint32_t first = e[26] | (e[27] << 8);
        const std::vector<std::uint32_t> chain = chainOf(first);
        for (const std::uint32_t c : chain) ++owners[c];
        if ((e[11] & 0x10) && !chain.empty() && seen.insert(first).second) {
          std::vector<std::uint64_t> clusters;
          for (const std::uint32_t c : chain) {
            clusters.push_back(v.dataOffset + std::uint64_t{c - 2} * v.bytesPerCluster);
          }
          directories.push_back(std::move(clusters));
        }
      }
    }
  }
  return owners;
}

// Whether a file's chain is sound by the reference models: exactly the
// clusters its size needs, each in the volume, linked on by the image's own
// FAT, ending with an end mark, and each reached by no other chain.
bool ReferenceSound(const FatVolume& v, const std::vector<std::uint8_t>& image,
                    const std::vector<int>& owners, const FatEntry& file) {
  const std::uint64_t needed = (std::uint64_t{file.size} + v.bytesPerCluster - 1) / v.bytesPerCluster;
  const std::uint32_t endMark = v.fat16 ? 0xFFF8 : 0xFF8;
  std::set<std::uint32_t> seen;
  std::uint32_t cluster = file.firstCluster;
  for (std::uint64_t i = 0; i < needed; ++i) {
    if (cluster < 2 || cluster > v.clusterCount + 1 || !seen.insert(cluster).second) return false;
    if (owners[cluster] != 1 || !InImage(v, image, cluster)) return false;
    const std::uint32_t next = ReferenceNext(v, image, cluster);
    if (i + 1 == needed) return next >= endMark;
    cluster = next;
  }
  return file.firstCluster == 0;  // size 0: no chain
}

void CheckChain(const FatVolume& v, std::uint32_t first, std::uint32_t limit) {
  std::vector<std::uint32_t> clusters;
  if (WalkFatChain(v, first, limit, &clusters) != NO_ERROR) return;
  Check(clusters.size() <= v.clusterCount, "chain longer than the cluster count");
  Check(limit == kAnyLength || clusters.size() == limit, "chain of the wrong length");
  std::set<std::uint32_t> unique(clusters.begin(), clusters.end());
  Check(unique.size() == clusters.size(), "chain visits a cluster twice");
  for (const std::uint32_t c : clusters) Check(c >= 2 && c <= v.clusterCount + 1, "cluster out of range");
}

struct Walk {
  std::vector<FatEntry> files;
  std::set<std::uint32_t> directoriesSeen;
  std::size_t entries = 0;
};

void WalkDirectory(const FatVolume& v, const FatEntry& dir, int depth, Walk* walk) {
  if (depth > 8 || walk->entries > 4000) return;
  if (!dir.isRoot) {
    if (!walk->directoriesSeen.insert(dir.firstCluster).second) return;
    CheckChain(v, dir.firstCluster, kAnyLength);
  }
  std::vector<FatEntry> entries;
  if (ListFatDirectory(v, dir, &entries) != NO_ERROR) {
    Check(entries.empty(), "entries beside an error");
    return;
  }
  for (const FatEntry& e : entries) {
    ++walk->entries;
    Check(!e.name.empty() && e.name != "." && e.name != "..", "unnamed or dot entry offered");
    Check(e.name.find_first_of("\\/*?") == std::string::npos, "separator or wildcard in a name");
    Check(e.entryOffset + 32 <= v.imageSize, "entry outside the image");
    if (e.attributes & FILE_DIRECTORY) {
      WalkDirectory(v, e, depth + 1, walk);
    } else {
      walk->files.push_back(e);
    }
  }
}

void ReadAndCompare(const FatVolume& v, const std::vector<std::uint8_t>& image,
                    const std::vector<int>& owners, const FatEntry& file) {
  const std::uint32_t needed =
      static_cast<std::uint32_t>((std::uint64_t{file.size} + v.bytesPerCluster - 1) / v.bytesPerCluster);
  if (needed <= v.clusterCount) CheckChain(v, file.firstCluster, needed);
  std::vector<std::uint8_t> all;
  std::vector<std::uint8_t> chunk(3000);
  if (file.size == 0) {  // read only when it holds no chain
    std::size_t got = 0;
    Check((ReadFatFile(v, file, 0, chunk, &got) == NO_ERROR) == (file.firstCluster == 0),
          "an empty file read with a chain, or refused without one");
    return;
  }
  while (all.size() < file.size) {
    std::size_t got = 0;
    if (ReadFatFile(v, file, all.size(), chunk, &got) != NO_ERROR) return;
    Check(got > 0 && got <= chunk.size(), "read of a wrong length");
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  Check(all.size() == file.size, "read past the size");
  const std::vector<std::uint64_t> places = ReferencePlaces(v, image, file);
  Check(places.size() == all.size(), "a file read although its chain is short");
  Check(ReferenceSound(v, image, owners, file), "a copy reported whole from a damaged chain");
  for (std::size_t i = 0; i < all.size(); ++i) Check(all[i] == image[places[i]], "read the wrong bytes");
}

void WriteAndCompare(FatVolume& v, const FatEntry& file, std::uint64_t offset, std::size_t len) {
  const std::vector<std::uint8_t> before = Snapshot();
  std::vector<std::uint8_t> bytes(len);
  for (std::size_t i = 0; i < len; ++i) bytes[i] = static_cast<std::uint8_t>(~before[i % before.size()] ^ i);
  std::size_t put = 0;
  const std::uint16_t rc = WriteFatFile(v, file, offset, bytes, &put);
  std::vector<std::uint8_t> expected = before;
  const std::vector<std::uint64_t> places = ReferencePlaces(v, before, file);
  if (rc == NO_ERROR) {
    Check(put == len && offset + len <= file.size, "write past the size");
    Check(places.size() == file.size, "a write through a short chain");
    const std::vector<int> owners = ReferenceOwners(v, before);
    for (std::size_t i = 0; i < len; ++i) {
      const std::uint64_t cluster = (places[offset + i] - v.dataOffset) / v.bytesPerCluster + 2;
      Check(owners[cluster] == 1, "a write into a cluster that another chain reaches too");
      expected[places[offset + i]] = bytes[i];
    }
  } else {
    Check(put == 0 || rc != ERROR_WRITE_PROTECT, "refused write moved bytes");
    // A failed transfer may have written some of its stretches, all inside the file.
    for (std::size_t i = 0; i < put; ++i) expected[places[offset + i]] = bytes[i];
  }
  Check(Snapshot() == expected, "a write changed bytes outside the file's written range");

  const std::vector<std::uint8_t> unstamped = Snapshot();
  if (StampFatEntry(v, file, 0x1234, 0x5678) == NO_ERROR) {
    expected = unstamped;
    expected[file.entryOffset + 22] = 0x78;
    expected[file.entryOffset + 23] = 0x56;
    expected[file.entryOffset + 24] = 0x34;
    expected[file.entryOffset + 25] = 0x12;
    Check(Snapshot() == expected, "a stamp changed more than the entry's date and time");
  } else {
    Check(Snapshot() == unstamped, "a refused stamp wrote");
  }
}

}  // namespace

// The reader's raw image, checked: every transfer lies inside the image.
namespace {

bool CheckedOpen(const std::string& path, FatVolume* volume) {
  volume->fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  volume->writable = volume->fd >= 0;
  volume->imageSize = imageSize;
  return volume->fd >= 0;
}

bool CheckedRead(const FatVolume& v, std::uint64_t offset, std::span<std::uint8_t> out) {
  Check(offset <= imageSize && out.size() <= imageSize - offset, "read outside the image");
  return pread(v.fd, out.data(), out.size(), static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(out.size());
}

bool CheckedWrite(FatVolume& v, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  Check(v.fd == imageFd && offset <= imageSize && bytes.size() <= imageSize - offset,
        "write outside the image");
  return pwrite(v.fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(bytes.size());
}

bool CheckedFlush(FatVolume&) { return true; }

void CheckedClose(FatVolume& v) {
  close(v.fd);
  v.fd = -1;
}

SourceFailure CheckedFailure() { return SourceFailure::Other; }

}  // namespace

const SectorSourceMethods kRawImage{CheckedOpen,  CheckedRead,    CheckedWrite, CheckedFlush,
                                    CheckedClose, CheckedFailure, true};

void FlushDescriptorNow(int) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::vector<std::uint8_t> image(data, data + size);
  if (size % 2 == 1) {
    image.pop_back();
    image.resize(std::max<std::size_t>(image.size(), ClaimedBytes(image)));
  }
  const int memfd = memfd_create("fat-image", MFD_CLOEXEC);
  Check(memfd >= 0, "memfd");
  Check(write(memfd, image.data(), image.size()) == static_cast<ssize_t>(image.size()), "memfd write");
  imageSize = image.size();
  const std::string path = "/proc/self/fd/" + std::to_string(memfd);

  FatVolume v;
  const std::uint16_t rc = MountFatVolume(path, &v);
  imageFd = v.fd;
  if (rc == NO_ERROR) {
    Check(v.imageSize == imageSize, "image size");
    Check(v.dataOffset <= imageSize, "the root directory past the image");
    Check(v.clusterCount >= 1 && v.clusterCount < 65525, "cluster count");
    Check(v.fat16 == (v.clusterCount >= 4085), "FAT kind");
    FSALLOCATE space{};
    Check(QueryFatSpace(v, &space) == NO_ERROR && space.cUnitAvail <= space.cUnit, "free space");

    Walk walk;
    WalkDirectory(v, FatRootEntry(), 0, &walk);
    const std::vector<int> owners = ReferenceOwners(v, image);
    for (const FatEntry& file : walk.files) ReadAndCompare(v, image, owners, file);
    std::size_t writes = 0;
    for (const FatEntry& file : walk.files) {
      if (file.size == 0 || writes == 3) continue;
      ++writes;
      const std::uint64_t offset = (data[0] * 7919u) % file.size;
      const std::size_t len = std::min<std::uint64_t>(file.size - offset + (data[1] & 1), 5000);
      WriteAndCompare(v, file, offset, len);
    }
  } else {
    Check(v.fd == -1, "a failed mount kept its file");
  }
  UnmountFatVolume(&v);
  close(memfd);
  imageFd = -1;
  return 0;
}
