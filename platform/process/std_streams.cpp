// SPDX-License-Identifier: MIT
#include "platform/process/std_streams.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "platform/base/os2_types.h"
#include "platform/console/console_link.h"
#include "platform/media/medium_files.h"

namespace {

std::string& OutBuffer() {
  static std::string buffer;
  return buffer;
}

constexpr std::size_t kFlushAt = 4096;

// Bytes of standard output or error go where DosWrite sends handles 1 and
// 2: to the console when the stream is the console, else to the host's
// stream, written as the stream files of the handle table are.
std::uint16_t WriteStream(std::uint16_t handle, std::span<const std::uint8_t> bytes,
                          std::size_t* written) {
  if (ConsoleStreamWrite(handle, bytes)) {
    *written = bytes.size();
    return NO_ERROR;
  }
  static std::array<MediumFile, 3> streams = {StandardStreamFile(0), StandardStreamFile(1),
                                              StandardStreamFile(2)};
  return WriteMediumFile(streams[handle], bytes, written);
}

// The first failure of each stream (NO_ERROR while none): once a stream has
// lost bytes nothing more is written to it, so no later output can follow
// a gap as if nothing were missing.
std::array<std::uint16_t, 3> gFailure{};

void WriteAll(std::uint16_t handle, std::string_view bytes) {
  if (gFailure[handle] != NO_ERROR) return;
  while (!bytes.empty()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), 0x8000);
    std::size_t written = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::uint16_t rc = WriteStream(handle, std::span(data, chunk), &written);
    if (rc != NO_ERROR || written == 0) {
      // A write that takes nothing is a full device.
      gFailure[handle] = rc != NO_ERROR ? rc : ERROR_DISK_FULL;
      return;
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace

void StreamWrite(std::uint16_t handle, std::string_view bytes) {
  static const bool outIsDevice = StandardHandleIsDevice(1);
  if (handle != 1 && handle != 2) return;
  if (handle == 2) {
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
  const std::string pending = std::move(buffer);
  buffer.clear();
  WriteAll(1, pending);
}

std::uint16_t StreamFailure(std::uint16_t handle) {
  return handle == 1 || handle == 2 ? gFailure[handle] : NO_ERROR;
}

std::uint16_t StreamWriteTeletype(std::span<const std::uint8_t> bytes) {
  StreamWrite(1, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return gFailure[1];
}
