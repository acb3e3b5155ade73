// SPDX-License-Identifier: MIT
// An image of a format libdsk reads (ImageDisk, CopyQM, TeleDisk, ...),
// told by libdsk from its content. Its sectors are read into memory as the
// volume asks for them, through libdsk's reader of the file, which is only
// ever read and is closed with the volume; writes change that copy, and the
// flush writes the changed sectors back in the image's own format: into a
// copy of the image beside it, through libdsk, then flushed and renamed over
// it. A format libdsk cannot write is a write-protected diskette.
#include <cstddef>

#include <libdsk.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <vector>

#include "platform/media/fat/fat_volume.h"
#include "platform/media/fat/image_replace.h"
#include "platform/media/fat/sector_source.h"
#include "platform/signals/copy_temporary.h"

enum class Sector : std::uint8_t { Unread, Read, Unreadable };

struct HeldImage {
  std::string format;                 // libdsk's name of it
  DSK_GEOMETRY geometry{};
  DSK_PDRIVER reader = nullptr;       // libdsk's reader of the file, while it is needed
  std::size_t sectorSize = 0;
  std::vector<std::uint8_t> bytes;    // every sector, in logical order
  std::vector<Sector> sectors;        // by sector: read yet, or not readable
  std::vector<bool> changed;          // by sector: written since the last write-back
};

namespace {

// libdsk's drivers that take any file, or that are not image files: a file
// they would open is a raw image or none.
constexpr std::array<std::string_view, 8> kNotImageFormats{
    "raw", "rawoo", "rawob", "logical", "floppy", "remote", "rcpmfs", "myz80"};

bool ImageFormat(std::string_view format) {
  return std::find(kNotImageFormats.begin(), kNotImageFormats.end(), format) ==
         kNotImageFormats.end();
}

bool SizeSectors(HeldImage& h) {
  const DSK_GEOMETRY& g = h.geometry;
  const std::size_t count = std::size_t{g.dg_cylinders} * g.dg_heads * g.dg_sectors;
  h.sectorSize = g.dg_secsize;
  if (count == 0 || h.sectorSize < 128 || h.sectorSize > 8192) return false;
  h.bytes.assign(count * h.sectorSize, 0);
  h.sectors.assign(count, Sector::Unread);
  h.changed.assign(count, false);
  return true;
}

// Reads the sectors of [offset, offset + len) not read yet, the file opened
// again if it was let go (after a write-back); false when one cannot be read
// or the range runs past the image.
bool Load(HeldImage& h, const std::string& path, std::uint64_t offset, std::size_t len) {
  if (offset > h.bytes.size() || len > h.bytes.size() - offset) return false;  // past its end
  for (std::uint64_t s = offset / h.sectorSize; s * h.sectorSize < offset + len; ++s) {
    if (h.sectors[s] == Sector::Read) continue;
    if (h.sectors[s] == Sector::Unreadable) return false;
    if (h.reader == nullptr &&
        dsk_open(&h.reader, path.c_str(), h.format.c_str(), nullptr) != DSK_ERR_OK) {
      h.reader = nullptr;
      return false;
    }
    std::uint8_t* const at = h.bytes.data() + s * h.sectorSize;
    const bool read = dsk_lread(h.reader, &h.geometry, at, s) == DSK_ERR_OK;
    h.sectors[s] = read ? Sector::Read : Sector::Unreadable;
    if (!read) return false;
  }
  return true;
}

void LetGoReader(HeldImage& h) {
  if (h.reader != nullptr) dsk_close(&h.reader);
  h.reader = nullptr;
}

// Writes the changed sectors into the image at path (a copy), in its format.
bool WriteSectors(const std::string& path, const HeldImage& h) {
  DSK_PDRIVER drive = nullptr;
  if (dsk_open(&drive, path.c_str(), h.format.c_str(), nullptr) != DSK_ERR_OK) return false;
  bool written = true;
  for (std::size_t s = 0; s < h.changed.size() && written; ++s) {
    if (!h.changed[s]) continue;
    written = dsk_lwrite(drive, &h.geometry, h.bytes.data() + s * h.sectorSize, s) == DSK_ERR_OK;
  }
  return dsk_close(&drive) == DSK_ERR_OK && written;
}

// Writes the image back as a replacement; the image stays as it was when
// any step fails.
bool WriteBack(const std::string& path, const HeldImage& h) {
  const std::string temporary = HostCopyBeside(path);
  if (temporary.empty()) return false;
  SetCopyTemporary(temporary);
  const bool written = WriteSectors(temporary, h);
  const bool placed = written && HostPutInPlace(temporary, path);  // which drops it on failure
  if (!written) HostDropTemporary(temporary);
  ClearCopyTemporary();
  return placed;
}

// Whether libdsk writes the format: it makes a new image of it (beside the
// image, removed at once); once it did, not tried again.
bool FormatWritten(const std::string& path, const HeldImage& h) {
  static std::set<std::string> written;
  if (written.contains(h.format)) return true;
  const std::string trial = TemporaryOf(path);
  HostDropTemporary(trial);
  DSK_PDRIVER drive = nullptr;
  const bool writes = dsk_creat(&drive, trial.c_str(), h.format.c_str(), nullptr) == DSK_ERR_OK;
  if (writes) dsk_close(&drive);
  HostDropTemporary(trial);
  if (writes) written.insert(h.format);  // a failure may be this directory's
  return writes;
}

bool HeldOpen(const std::string& path, FatVolume* v) {
  bool writable = false;
  if (!HostImageIdentity(path, &v->device, &v->inode, &writable)) return false;
  DSK_PDRIVER drive = nullptr;
  if (dsk_open(&drive, path.c_str(), nullptr, nullptr) != DSK_ERR_OK) return false;
  auto h = std::make_shared<HeldImage>();
  h->format = dsk_drvname(drive);
  h->reader = drive;
  if (!ImageFormat(h->format) || dsk_getgeom(drive, &h->geometry) != DSK_ERR_OK ||
      !SizeSectors(*h)) {
    LetGoReader(*h);
    return false;
  }
  v->held = std::move(h);
  v->imageSize = v->held->bytes.size();
  v->ioBlock = 0;
  v->writable = writable && FormatWritten(path, *v->held);
  return true;
}

bool HeldRead(const FatVolume& v, std::uint64_t offset, std::span<std::uint8_t> out) {
  HeldImage& h = *v.held;
  if (!Load(h, v.imagePath, offset, out.size())) return false;
  std::copy_n(h.bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

bool HeldWrite(FatVolume& v, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  HeldImage& h = *v.held;
  // The rest of the sectors written in part is the image's.
  if (!Load(h, v.imagePath, offset, bytes.size())) return false;
  std::copy(bytes.begin(), bytes.end(), h.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  for (std::uint64_t s = offset / h.sectorSize; s * h.sectorSize < offset + bytes.size(); ++s) {
    h.changed[s] = true;
  }
  return true;
}

// The write-back; the image's new identity is this volume's, so that the
// same diskette taken up again is known as itself.
bool HeldFlush(FatVolume& v) {
  HeldImage& h = *v.held;
  if (std::find(h.changed.begin(), h.changed.end(), true) == h.changed.end()) return true;
  LetGoReader(h);  // the file is replaced: Windows keeps an open one in place
  if (!WriteBack(v.imagePath, h)) return false;
  std::fill(h.changed.begin(), h.changed.end(), false);
  bool writable = false;
  HostImageIdentity(v.imagePath, &v.device, &v.inode, &writable);
  return true;
}

void HeldClose(FatVolume& v) {
  LetGoReader(*v.held);
  v.held.reset();
}

SourceFailure HeldFailure() { return SourceFailure::Other; }

}  // namespace

// Written back at key waits and ends only, not at each file's close: each
// write-back rewrites the whole image.
const SectorSourceMethods kHeldImage{HeldOpen, HeldRead,    HeldWrite, HeldFlush,
                                     HeldClose, HeldFailure, false};
