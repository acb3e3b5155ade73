// SPDX-License-Identifier: MIT
// Ctrl+C as the OS/2 signal SIG_CTRLC. The host's SIGINT only sets a flag;
// the registered handler runs on the program's own thread at the next
// platform call (every service checks), or at once inside a keyboard wait.
#pragma once

#include <cstdint>

constexpr std::uint16_t SIG_CTRLC = 1;
constexpr std::uint16_t SIGA_ACCEPT = 2;

using PFNSIGHANDLER = void (*)(std::uint16_t sigArg, std::uint16_t sigNumber);

std::uint16_t DosSetSigHandler(PFNSIGHANDLER handler, PFNSIGHANDLER* previous,
                               std::uint16_t* previousAction, std::uint16_t action,
                               std::uint16_t sigNumber);

// Runs the registered handler if a Ctrl+C is pending. A handler that ends
// the process never returns here; while it runs further breaks are held.
void DeliverPendingBreak();
// The process has begun to end: from now on a break is held for good and
// never runs the handler, so an end is never turned into a cancel.
void MarkProcessEnding();
// Marks a break as pending, as Ctrl+C would (end of input with no console).
void RaiseBreak();
// True while a break is pending (for waits that must stop early).
bool BreakPending();
// Waits until the host descriptor has input (or an error or hang-up), running
// the handler for a Ctrl+C that comes before or during the wait: the signal
// is let through only while the wait blocks, so none is missed.
void WaitForInput(int fd);

// The host's side. A break from the host (SIGINT, the console's Ctrl+C
// event) marks one pending through NoteBreakArrived, which is safe in a
// signal handler; CatchBreaks has the host's break do so from now on.
void NoteBreakArrived();
void CatchBreaks();
