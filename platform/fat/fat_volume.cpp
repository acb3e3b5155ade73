// Placeholder until the image reader lands: every image is an empty drive.
#include "platform/fat/fat_volume.h"

std::uint16_t MountFatVolume(const std::string& imagePath, FatVolume* volume) {
  *volume = FatVolume{};
  volume->imagePath = imagePath;
  return ERROR_NOT_READY;
}

void UnmountFatVolume(FatVolume* volume) { *volume = FatVolume{}; }

FatEntry FatRootEntry() {
  FatEntry root;
  root.attributes = FILE_DIRECTORY;
  root.isRoot = true;
  return root;
}

std::uint16_t ListFatDirectory(const FatVolume&, const FatEntry&, std::vector<FatEntry>* entries) {
  entries->clear();
  return ERROR_NOT_READY;
}

std::uint16_t ReadFatFile(const FatVolume&, const FatEntry&, std::uint64_t, std::span<std::uint8_t>,
                          std::size_t* got) {
  *got = 0;
  return ERROR_NOT_READY;
}

std::uint16_t WriteFatFile(FatVolume&, const FatEntry&, std::uint64_t, std::span<const std::uint8_t>,
                           std::size_t* put) {
  *put = 0;
  return ERROR_WRITE_PROTECT;
}

std::uint16_t StampFatEntry(FatVolume&, const FatEntry&, FDATE, FTIME) { return ERROR_WRITE_PROTECT; }

std::uint16_t QueryFatSpace(const FatVolume&, FSALLOCATE*) { return ERROR_NOT_READY; }
