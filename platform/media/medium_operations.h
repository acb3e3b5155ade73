// SPDX-License-Identifier: MIT
// The table of operations a kind of medium fills, one per kind, in the
// kind's own folder (media/README.md). With medium_types.h it is all a kind
// stands on: an operation is given what it works on (the drive's medium's
// state, the place, the file) and calls nothing of the dispatch above.
// Every entry is filled: an operation the kind does not have answers a
// named OS/2 error of its own (a medium written in place only answers
// ERROR_WRITE_PROTECT to whatever would allocate or change a directory),
// never another kind's code. Each entry does what the call of medium.h,
// medium_files.h or medium_search.h that goes through it says; the state
// each works on is the kind's own (KindStateOf).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/os2_types.h"
#include "platform/media/medium_types.h"

struct MediumOperations {
  // The medium. takeUp opens the medium at root and tells by its identity
  // whether it is another one than the medium last taken up, whose state is
  // given (empty when none of this kind is known); on failure the state
  // stays as it was (the drive's refusalSaid tells whether why was said
  // since the last key wait, and the kind sets it when it says why). letGo
  // closes what is held, writes flushed first, and keeps what tells the
  // next medium from it. The operations below are given the state of the
  // drive's medium as taken up.
  std::uint16_t (*takeUp)(int drive, const std::string& root, KindState& state, bool* another,
                          bool* refusalSaid);
  void (*letGo)(KindState& state);
  std::uint16_t (*flush)(KindState& state);
  std::uint16_t (*freeSpace)(int drive, const KindState& medium,
                             const std::vector<std::string>& current, FSALLOCATE* info);

  // Places: find fills the place's lastMissing and state and returns its
  // error.
  std::uint16_t (*find)(const KindState& medium, Place* place);
  std::vector<std::string> (*names)(const Place& place);
  bool (*isDirectory)(const Place& place);
  std::uint16_t (*attributes)(const Place& place, std::uint16_t* attributes);
  std::uint16_t (*makeDirectory)(const Place& place);
  std::uint16_t (*deleteFile)(const Place& place);
  std::uint16_t (*moveFile)(const Place& from, const Place& to);

  // Open files. open leaves the error of its look-up in the place's error
  // (NO_ERROR when the spelling as written was opened), which the dispatch
  // records. onMedium tells whether the file's next read, write, status,
  // stamps or (closing) close works on the medium as taken up: the dispatch
  // then takes it up again, after a key wait, checks it is the medium the
  // file was opened on and gives its state; the others are given null.
  std::uint16_t (*open)(const KindState& medium, Place* place, FileAccess access,
                        std::uint16_t openFlag, std::uint32_t size, std::uint16_t attribute,
                        MediumFile* file, std::uint16_t* action);
  bool (*onMedium)(const MediumFile& file, bool closing);
  std::uint16_t (*read)(KindState* medium, MediumFile& file, std::span<std::uint8_t> buffer,
                        std::size_t* got);
  std::uint16_t (*write)(KindState* medium, MediumFile& file, std::span<const std::uint8_t> bytes,
                         std::size_t* put);
  std::uint16_t (*seekStream)(MediumFile& file, std::int32_t distance, std::uint16_t method,
                              std::uint32_t* newPosition);
  std::uint16_t (*size)(const MediumFile& file, std::uint64_t* size);
  std::uint16_t (*status)(KindState* medium, const MediumFile& file, FILESTATUS* info);
  std::uint16_t (*setStamps)(KindState* medium, MediumFile& file, const FILESTATUS& info);
  std::uint16_t (*close)(KindState* medium, MediumFile& file);
  void (*discard)(MediumFile& file);

  // The replacement file (one at a time) and the kernel's copy between two
  // files of the kind.
  std::uint16_t (*openReplacement)(const Place& place, std::uint16_t attribute,
                                   MediumFile* file);
  bool (*isReplacement)(const MediumFile& file);
  std::uint16_t (*commitReplacement)(MediumFile& file);
  void (*dropReplacement)();
  KernelCopy (*copyRest)(MediumFile& from, MediumFile& to, std::uint32_t redoUnit);

  // Searches: list fills the listing's state.
  std::uint16_t (*list)(const KindState& medium, const Place& dir, std::string_view namePart,
                        MediumListing* listing);
  std::uint16_t (*next)(const KindState& medium, MediumListing& listing, FILEFINDBUF* buffer);
  void (*closeListing)(MediumListing& listing);
};
