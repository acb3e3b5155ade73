// SPDX-License-Identifier: MIT
// One entry at a time: the program's thread alone hands entries out and
// opens them.
#include "platform/media/host/posix/given_entry.h"

namespace {

struct GivenEntry {
  bool holds = false;
  int drive = -1;
  std::string rel;
  struct stat st {};
};

GivenEntry gGiven;

}  // namespace

void NoteEntryGiven(int drive, const std::string& rel, const struct stat& st) {
  gGiven.holds = true;
  gGiven.drive = drive;
  gGiven.rel = rel;
  gGiven.st = st;
}

bool TakeEntryGiven(int drive, const std::string& rel, struct stat* st) {
  if (!gGiven.holds || gGiven.drive != drive || gGiven.rel != rel) return false;
  gGiven.holds = false;
  *st = gGiven.st;
  return true;
}

void ForgetEntryGiven() { gGiven.holds = false; }
