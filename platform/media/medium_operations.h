// SPDX-License-Identifier: MIT
// The table of operations a kind of medium fills, one per kind, in the
// kind's own folder (media/README.md). Every entry is filled: an operation
// the kind does not have answers a named OS/2 error of its own (a medium
// written in place only answers ERROR_WRITE_PROTECT to whatever would
// allocate or change a directory), never another kind's code. Each entry
// does what the call of medium.h, medium_files.h or medium_search.h that
// goes through it says; the state each works on is the kind's own
// (KindStateOf).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/os2_types.h"
#include "platform/media/medium.h"
#include "platform/media/medium_files.h"
#include "platform/media/medium_search.h"

struct MediumOperations {
  // The medium. takeUp opens the medium at root and tells by its identity
  // whether it is another one than the medium last taken up, whose state is
  // given (empty when none of this kind is known); on failure the state
  // stays as it was (the drive's refusalSaid tells whether why was said
  // since the last key wait). letGo closes what is held, writes flushed
  // first, and keeps what tells the next medium from it.
  std::uint16_t (*takeUp)(int drive, const std::string& root, KindState& state, bool* another);
  void (*letGo)(KindState& state);
  std::uint16_t (*flush)(KindState& state);
  std::uint16_t (*freeSpace)(int drive, const std::vector<std::string>& current,
                             FSALLOCATE* info);

  // Places: find fills the place's lastMissing and state and returns its
  // error.
  std::uint16_t (*find)(Place* place);
  std::vector<std::string> (*names)(const Place& place);
  bool (*isDirectory)(const Place& place);
  std::uint16_t (*attributes)(const Place& place, std::uint16_t* attributes);
  std::uint16_t (*makeDirectory)(const Place& place);
  std::uint16_t (*deleteFile)(const Place& place);
  std::uint16_t (*moveFile)(const Place& from, const Place& to);

  // Open files.
  std::uint16_t (*open)(Place* place, FileAccess access, std::uint16_t openFlag,
                        std::uint32_t size, std::uint16_t attribute, MediumFile* file,
                        std::uint16_t* action);
  std::uint16_t (*read)(MediumFile& file, std::span<std::uint8_t> buffer, std::size_t* got);
  std::uint16_t (*write)(MediumFile& file, std::span<const std::uint8_t> bytes,
                         std::size_t* put);
  std::uint16_t (*seekStream)(MediumFile& file, std::int32_t distance, std::uint16_t method,
                              std::uint32_t* newPosition);
  std::uint16_t (*size)(const MediumFile& file, std::uint64_t* size);
  std::uint16_t (*status)(const MediumFile& file, FILESTATUS* info);
  std::uint16_t (*setStamps)(MediumFile& file, const FILESTATUS& info);
  std::uint16_t (*close)(MediumFile& file);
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
  std::uint16_t (*list)(const Place& dir, std::string_view namePart, MediumListing* listing);
  std::uint16_t (*next)(MediumListing& listing, FILEFINDBUF* buffer);
  void (*closeListing)(MediumListing& listing);
};
