// SPDX-License-Identifier: MIT
// Open files, answered by the table of the kind each was opened on.
#include "platform/media/medium_files.h"

#include "platform/media/medium_operations.h"

namespace {

// The table of the kind whose replacement is being written, null for none.
const MediumOperations* gReplacing = nullptr;

// The state of the medium a file's next operation works on, where its kind
// says it does: the medium taken up again (after a key wait), and the one
// the file was opened on, else null with why in rc. Null with NO_ERROR for
// an operation that needs no medium.
KindState* MediumOfFile(const MediumFile& file, bool closing, std::uint16_t* rc) {
  *rc = NO_ERROR;
  if (!file.ops->onMedium(file, closing)) return nullptr;
  *rc = TakeUpMedium(file.drive);
  if (*rc != NO_ERROR) return nullptr;
  Medium& medium = MediumOf(file.drive);
  if (medium.generation != file.generation || medium.ops != file.ops) {
    *rc = ERROR_WRONG_DISK;
    return nullptr;
  }
  return &medium.state;
}

}  // namespace

std::uint16_t OpenOnMedium(Place* place, FileAccess access, std::uint16_t openFlag,
                           std::uint32_t size, std::uint16_t attribute, MediumFile* file,
                           std::uint16_t* action) {
  if (place->ops == nullptr) return ERROR_NOT_READY;
  const Medium& medium = MediumOf(place->drive);
  const std::uint16_t rc =
      place->ops->open(medium.state, place, access, openFlag, size, attribute, file, action);
  NoteLookup(place->drive, place->error == NO_ERROR);
  if (rc == NO_ERROR) file->generation = medium.generation;
  return rc;
}

std::uint16_t ReadMediumFile(MediumFile& file, std::span<std::uint8_t> buffer, std::size_t* got) {
  std::uint16_t rc = NO_ERROR;
  KindState* medium = MediumOfFile(file, false, &rc);
  if (rc != NO_ERROR) {
    *got = 0;
    return rc;
  }
  return file.ops->read(medium, file, buffer, got);
}

std::uint16_t WriteMediumFile(MediumFile& file, std::span<const std::uint8_t> bytes,
                              std::size_t* put) {
  std::uint16_t rc = NO_ERROR;
  KindState* medium = MediumOfFile(file, false, &rc);
  if (rc != NO_ERROR) {
    *put = 0;
    return rc;
  }
  return file.ops->write(medium, file, bytes, put);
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
  std::uint16_t rc = NO_ERROR;
  KindState* medium = MediumOfFile(file, false, &rc);
  return rc != NO_ERROR ? rc : file.ops->status(medium, file, info);
}

std::uint16_t SetMediumFileStamps(MediumFile& file, const FILESTATUS& info) {
  std::uint16_t rc = NO_ERROR;
  KindState* medium = MediumOfFile(file, false, &rc);
  return rc != NO_ERROR ? rc : file.ops->setStamps(medium, file, info);
}

std::uint16_t CloseMediumFile(MediumFile& file) {
  std::uint16_t rc = NO_ERROR;
  KindState* medium = MediumOfFile(file, true, &rc);
  return rc != NO_ERROR ? rc : file.ops->close(medium, file);
}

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
