/*
 * Gathers the bytes for handle 1 in one buffer and hands them to DosWrite in chunks; any other
 * handle bypasses the buffer. Buffered bytes leave only through StreamFlush, so it has to run
 * before the process ends.
 */
#include "platform/std_streams.h"

#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <string>

#include "platform/dos_files.h"

namespace {

std::string& OutBuffer() {
  static std::string buffer;
  return buffer;
}

constexpr std::size_t kFlushAt = 4096;

void WriteAll(std::uint16_t handle, std::string_view bytes) {
  while (!bytes.empty()) {
    // The chunk limit keeps the count within the 16-bit written: 70000 bytes go out as 32768,
    // 32768 and 4464 when each call takes all it is given.
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), 0x8000);
    std::uint16_t written = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // A call that succeeds but takes nothing also stops the loop, which would otherwise spin; the
    // remaining bytes are dropped.
    if (DosWrite(handle, std::span(data, chunk), &written) != NO_ERROR || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// True when the handle is a character device such as a terminal.
bool StreamIsDevice(std::uint16_t handle) {
  struct stat st {};
  return fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

void StreamWrite(std::uint16_t handle, std::string_view bytes) {
  static const bool outIsDevice = StreamIsDevice(1);
  if (handle != 1) {
    WriteAll(handle, bytes);
    return;
  }
  std::string& buffer = OutBuffer();
  buffer.append(bytes);
  // On a device each print is written out before it returns.
  if (outIsDevice || buffer.size() >= kFlushAt) StreamFlush();
}

void StreamFlush() {
  std::string& buffer = OutBuffer();
  if (buffer.empty()) return;
  // The buffer is emptied before the write, so bytes that a failed write leaves over are not tried
  // again.
  const std::string pending = std::move(buffer);
  buffer.clear();
  WriteAll(1, pending);
}
