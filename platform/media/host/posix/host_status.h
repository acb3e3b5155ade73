// SPDX-License-Identifier: MIT
// The status of host files as the POSIX host gives it.
#pragma once

#include <sys/stat.h>

#include <ctime>

#include "platform/base/os2_types.h"
#include "platform/media/medium.h"

// The status of a found place, following a link that stays below the root.
std::uint16_t StatHostPlace(const Place& place, struct stat* st);

// Whether an errno of an open or look-up below the root means the name is
// not there (or leads out of the root).
bool NameMissing(int error);

void FillFileStatus(const struct stat& st, std::time_t created, FILESTATUS* info);

// What a search tells of an entry of status st (host path hostPath, a link
// already followed): for a regular file or a directory, its attributes,
// dates and sizes; anything else is passed over. Any thread.
struct EntryFacts;
EntryFacts FactsOfStatus(const std::string& hostPath, const struct stat& st);
