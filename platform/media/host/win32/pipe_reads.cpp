// SPDX-License-Identifier: MIT
// A blocking ReadFile of a pipe cannot be ended from another thread on
// every Windows (nor under wine): it would hold a Ctrl+C until the next byte
// came. The read is made by a thread of its own into its own buffer instead,
// so that the program's thread can leave the wait for a break and come back
// to the same read. The thread stays blocked at the process's end, which
// ends it with the others.
#include "platform/media/host/win32/pipe_reads.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/signals/dos_signals.h"
#include "platform/signals/win32/dos_signals.h"

namespace {

constexpr DWORD kMostAtOnce = 1u << 16;

struct PipeReader {
  HANDLE pipe = INVALID_HANDLE_VALUE;  // the pipe the thread reads
  HANDLE wanted = nullptr;             // set: the thread reads once
  HANDLE done = nullptr;               // set by the thread: the read returned
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kMostAtOnce);
  DWORD want = 0;
  DWORD count = 0;      // what the read gave
  DWORD error = 0;      // its error, when it failed
  DWORD taken = 0;      // of count, given to the program already
  bool reading = false;  // a read is out
  bool held = false;     // a read's result is not given out in full yet
  bool started = false;
};

PipeReader& Reader() {
  static PipeReader reader;
  return reader;
}

DWORD WINAPI ReadOnRequest(void*) {
  PipeReader& r = Reader();
  for (;;) {
    WaitForSingleObject(r.wanted, INFINITE);
    DWORD n = 0;
    const BOOL ok = ReadFile(r.pipe, r.bytes.data(), r.want, &n, nullptr);
    r.count = n;
    r.error = ok ? 0 : GetLastError();
    SetEvent(r.done);
  }
}

bool StartReader(PipeReader& r) {
  if (r.started) return true;
  r.wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  r.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (r.wanted == nullptr || r.done == nullptr) return false;
  const HANDLE thread = CreateThread(nullptr, 64 * 1024, ReadOnRequest, nullptr,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  r.started = true;
  return true;
}

// Waits for the outstanding read, running the handler of each break that
// comes first.
void AwaitRead(PipeReader& r) {
  for (;;) {
    DeliverPendingBreak();
    const HANDLE waits[2] = {r.done, BreakEvent()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) break;
  }
  r.reading = false;
  r.held = true;
  r.taken = 0;
}

}  // namespace

BOOL ReadStream(HANDLE stream, void* into, DWORD want, DWORD* got) {
  PipeReader& r = Reader();
  const bool ours = r.pipe == stream || (!r.reading && !r.held);
  if (GetFileType(stream) != FILE_TYPE_PIPE || want == 0 || !ours || !StartReader(r)) {
    return ReadFile(stream, into, want, got, nullptr);
  }
  if (!r.held && !r.reading) {
    r.pipe = stream;
    r.want = std::min(want, kMostAtOnce);
    r.reading = true;
    SetEvent(r.wanted);
  }
  if (r.reading) AwaitRead(r);
  if (r.count == 0) {
    r.held = false;
    *got = 0;
    if (r.error == 0) return TRUE;
    SetLastError(r.error);
    return FALSE;
  }
  const DWORD n = std::min(want, r.count - r.taken);
  std::memcpy(into, r.bytes.data() + r.taken, n);
  r.taken += n;
  r.held = r.taken < r.count;
  *got = n;
  return TRUE;
}
