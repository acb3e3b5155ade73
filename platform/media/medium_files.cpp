// SPDX-License-Identifier: MIT
// Open files, answered by the table of the kind each was opened on.
#include "platform/media/medium_files.h"

#include "platform/media/medium_operations.h"

namespace {

// The table of the kind whose replacement is being written, null for none.
const MediumOperations* gReplacing = nullptr;

}  // namespace

std::uint16_t OpenOnMedium(Place* place, FileAccess access, std::uint16_t openFlag,
                           std::uint32_t size, std::uint16_t attribute, MediumFile* file,
                           std::uint16_t* action) {
  if (place->ops == nullptr) return ERROR_NOT_READY;
  return place->ops->open(place, access, openFlag, size, attribute, file, action);
}

std::uint16_t ReadMediumFile(MediumFile& file, std::span<std::uint8_t> buffer, std::size_t* got) {
  return file.ops->read(file, buffer, got);
}

std::uint16_t WriteMediumFile(MediumFile& file, std::span<const std::uint8_t> bytes,
                              std::size_t* put) {
  return file.ops->write(file, bytes, put);
}

bool FileIsStream(const MediumFile& file) { return !file.regular; }

std::uint16_t SeekStream(MediumFile& file, std::int32_t distance, std::uint16_t method,
                         std::uint32_t* newPosition) {
  return file.ops->seekStream(file, distance, method, newPosition);
}

std::uint16_t MediumFileSize(const MediumFile& file, std::uint64_t* size) {
  return file.ops->size(file, size);
}

std::uint16_t MediumFileStatus(const MediumFile& file, FILESTATUS* info) {
  return file.ops->status(file, info);
}

std::uint16_t SetMediumFileStamps(MediumFile& file, const FILESTATUS& info) {
  return file.ops->setStamps(file, info);
}

std::uint16_t CloseMediumFile(MediumFile& file) { return file.ops->close(file); }

void DiscardMediumFile(MediumFile& file) { file.ops->discard(file); }

std::uint16_t OpenReplacementAt(const Place& place, std::uint16_t attribute, MediumFile* file) {
  const std::uint16_t rc = place.ops->openReplacement(place, attribute, file);
  if (rc == NO_ERROR) gReplacing = place.ops;
  return rc;
}

bool IsReplacement(const MediumFile& file) {
  return gReplacing != nullptr && file.ops == gReplacing && gReplacing->isReplacement(file);
}

std::uint16_t CommitReplacement(MediumFile& file) { return file.ops->commitReplacement(file); }

void DropReplacement() {
  if (gReplacing != nullptr) gReplacing->dropReplacement();
  gReplacing = nullptr;
}

KernelCopy CopyRestInKernel(MediumFile& from, MediumFile& to, std::uint32_t redoUnit) {
  if (from.ops != to.ops || redoUnit == 0) return KernelCopy::Unsupported;
  return from.ops->copyRest(from, to, redoUnit);
}
