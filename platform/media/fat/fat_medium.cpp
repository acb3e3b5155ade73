// SPDX-License-Identifier: MIT
// The FAT volume's table of operations. A volume is written in place only:
// whatever would allocate or change a directory answers ERROR_WRITE_PROTECT,
// and there is no replacement file and no copy in the kernel.
#include "platform/media/fat/fat_medium.h"

#include <cstdio>
#include <utility>

#include "platform/media/fat/fat_files.h"
#include "platform/media/medium_operations.h"

namespace {

constexpr std::uint16_t kDosAttributes =
    FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

// Why a file given as the drive's medium holds no volume, once after each
// key wait: "a:\ DISK1.IMD: not a FAT volume: no FAT boot sector".
void SayRefusal(int drive, const std::string& root, const std::string& refusal) {
  Medium& m = MediumOf(drive);
  if (m.refusalSaid || refusal.empty()) return;
  m.refusalSaid = true;
  const std::size_t slash = root.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
  std::fprintf(stderr, "%c:\\ %s: not a FAT volume: %s\r\n", static_cast<char>('a' + drive),
               name.c_str(), refusal.c_str());
}

// The same diskette as the last one keeps its checked chains. Its tree was
// checked again at the mount, as someone may have written it meanwhile.
std::uint16_t TakeUpVolume(int drive, const std::string& root, KindState& state, bool* another) {
  FatVolume fresh;
  const std::uint16_t rc = MountFatVolume(root, &fresh);
  if (rc != NO_ERROR) {
    SayRefusal(drive, root, fresh.refusal);
    return rc;
  }
  if (state == nullptr) {
    *another = true;
    state = NewKindState(std::move(fresh));
    return NO_ERROR;
  }
  FatVolume& last = KindStateOf<FatVolume>(state);
  *another = !SameFatMedium(last, fresh);
  if (*another) {
    UnmountFatVolume(&last);
  } else {
    fresh.chains = std::move(last.chains);
  }
  last = std::move(fresh);
  return NO_ERROR;
}

void LetGoVolume(KindState& state) { CloseFatVolume(&KindStateOf<FatVolume>(state)); }

std::uint16_t FlushVolume(KindState& state) {
  return FlushFatVolume(&KindStateOf<FatVolume>(state));
}

std::uint16_t SpaceOfVolume(int drive, const std::vector<std::string>&, FSALLOCATE* info) {
  return QueryFatSpace(FatVolumeOf(MediumOf(drive)), info);
}

std::uint16_t FindOnVolume(Place* place) {
  FatPlace found = FindFatPlace(FatVolumeOf(MediumOf(place->drive)), place->written);
  place->lastMissing = found.lastMissing;
  const std::uint16_t error = found.error;
  place->state = NewKindState(std::move(found));
  return error;
}

std::vector<std::string> NamesOnVolume(const Place& place) { return FatPlaceOf(place).names; }

bool IsDirectoryOnVolume(const Place& place) {
  return (FatPlaceOf(place).entry.attributes & FILE_DIRECTORY) != 0;
}

std::uint16_t AttributesOnVolume(const Place& place, std::uint16_t* attributes) {
  *attributes = FatPlaceOf(place).entry.attributes & kDosAttributes;
  return NO_ERROR;
}

std::uint16_t WriteProtected(const Place&) { return ERROR_WRITE_PROTECT; }
std::uint16_t WriteProtectedMove(const Place&, const Place&) { return ERROR_WRITE_PROTECT; }

std::uint16_t OpenOnVolume(Place* place, FileAccess access, std::uint16_t openFlag,
                           std::uint32_t, std::uint16_t, MediumFile* file,
                           std::uint16_t* action) {
  return OpenFatFile(place, access, openFlag, file, action);
}

// A file of a diskette is never a stream of the host's.
std::uint16_t NoStream(MediumFile&, std::int32_t, std::uint16_t, std::uint32_t*) {
  return ERROR_INVALID_FUNCTION;
}

std::uint16_t SizeOnVolume(const MediumFile& file, std::uint64_t* size) {
  *size = FatFileOf(file).entry.size;
  return NO_ERROR;
}

std::uint16_t StatusOnVolume(const MediumFile& file, FILESTATUS* info) {
  std::uint16_t rc = NO_ERROR;
  const FatVolume* volume = VolumeOf(file, &rc);
  return volume == nullptr ? rc : FatEntryStatus(*volume, FatFileOf(file).entry, info);
}

std::uint16_t StampsOnVolume(MediumFile& file, const FILESTATUS& info) {
  return SetFatStamps(file, info.fdateLastWrite, info.ftimeLastWrite);
}

// Nothing of the host is held by a file of a volume.
void DiscardOnVolume(MediumFile&) {}

std::uint16_t NoReplacement(const Place&, std::uint16_t, MediumFile*) {
  return ERROR_WRITE_PROTECT;
}
bool IsNoReplacement(const MediumFile&) { return false; }
std::uint16_t CommitNoReplacement(MediumFile&) { return ERROR_WRITE_PROTECT; }
void DropNoReplacement() {}

KernelCopy NoKernelCopy(MediumFile&, MediumFile&, std::uint32_t) {
  return KernelCopy::Unsupported;
}

std::uint16_t ListOnVolume(const Place& dir, std::string_view namePart, MediumListing* s) {
  const FatEntry& directory = FatPlaceOf(dir).entry;
  if ((directory.attributes & FILE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
  s->state = NewKindState(FatListing{});
  return ListFatMatches(FatVolumeOf(MediumOf(dir.drive)), directory, namePart, s->attribute,
                        &FatListingOf(*s).entries);
}

std::uint16_t NextOnVolume(MediumListing& s, FILEFINDBUF* buffer) {
  const std::vector<FatEntry>& entries = FatListingOf(s).entries;
  if (s.next >= entries.size()) return ERROR_NO_MORE_FILES;
  FillFatFind(FatVolumeOf(MediumOf(s.drive)), entries[s.next++], buffer);
  return NO_ERROR;
}

void CloseOnVolume(MediumListing&) {}

}  // namespace

const MediumOperations kFatVolumeOperations = {
    .takeUp = TakeUpVolume,
    .letGo = LetGoVolume,
    .flush = FlushVolume,
    .freeSpace = SpaceOfVolume,
    .find = FindOnVolume,
    .names = NamesOnVolume,
    .isDirectory = IsDirectoryOnVolume,
    .attributes = AttributesOnVolume,
    .makeDirectory = WriteProtected,
    .deleteFile = WriteProtected,
    .moveFile = WriteProtectedMove,
    .open = OpenOnVolume,
    .read = ReadFat,
    .write = WriteFat,
    .seekStream = NoStream,
    .size = SizeOnVolume,
    .status = StatusOnVolume,
    .setStamps = StampsOnVolume,
    .close = CloseFat,
    .discard = DiscardOnVolume,
    .openReplacement = NoReplacement,
    .isReplacement = IsNoReplacement,
    .commitReplacement = CommitNoReplacement,
    .dropReplacement = DropNoReplacement,
    .copyRest = NoKernelCopy,
    .list = ListOnVolume,
    .next = NextOnVolume,
    .closeListing = CloseOnVolume,
};
