// SPDX-License-Identifier: MIT
// The host calls of the look-ahead (look_ahead.h): each host fills them
// (posix/ahead_host.cpp); the policy above them is the same everywhere.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/media/host/entry_facts.h"

// The processors the program may run on.
unsigned AheadProcessors();
// Whether the file system of the directory dirFd is one whose every call
// goes to another machine or process (a network or user-space file system).
bool AnswersFromAfar(int dirFd);
// How many times the calling thread has waited so far (given up its
// processor of its own accord): each read of the medium not in memory is one.
long ThreadWaits();

// Threads started between these two calls (by the program's thread) take
// no signal: signals go to the program.
void HoldSignalsForThreads();
void ReleaseSignalsForThreads();

// Whether this process may open the file of facts so (access as the host
// file's open takes it): a regular file, its write bit set where access
// writes, and its mode letting this process's user read (and write) it.
bool MayOpenSo(const EntryFacts& facts, int access);
// Opens name in the directory dirFd with access, never following a link
// and never blocking; the descriptor only when it is the file of facts.
// Returns the descriptor, or -errno; -ENOENT when another file is there.
int OpenAheadOf(int dirFd, std::string_view name, int access, const EntryFacts& facts);
// Whether an open that failed with error met what the program's own open
// would not (the name gone or replaced since, descriptors run out, an
// interruption): then the program opens itself.
bool LeftToProgram(int error);
// Asks the medium for the first page of fd, without waiting for it.
void AskFirstPage(int fd);
void CloseAhead(int fd);
// The process's limit of open descriptors, at most most.
unsigned DescriptorLimit(unsigned most);
