// SPDX-License-Identifier: MIT
#include "platform/base/find_entry.h"

#include <algorithm>

bool AttributeAllowed(std::uint16_t found, std::uint16_t wanted) {
  const std::uint16_t special = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
  return (found & special & ~wanted) == 0;
}

void FillFindName(std::string_view name, FILEFINDBUF* buffer) {
  *buffer = FILEFINDBUF{};
  const std::size_t n = std::min(name.size(), kMaxNameLength);
  buffer->cchName = static_cast<std::uint8_t>(n);
  std::copy_n(name.begin(), n, buffer->achName.begin());
}

void FillFindEntry(const FILESTATUS& status, std::string_view name, FILEFINDBUF* buffer) {
  FillFindName(name, buffer);
  buffer->fdateCreation = status.fdateCreation;
  buffer->ftimeCreation = status.ftimeCreation;
  buffer->fdateLastAccess = status.fdateLastAccess;
  buffer->ftimeLastAccess = status.ftimeLastAccess;
  buffer->fdateLastWrite = status.fdateLastWrite;
  buffer->ftimeLastWrite = status.ftimeLastWrite;
  buffer->cbFile = status.cbFile;
  buffer->cbFileAlloc = status.cbFileAlloc;
  buffer->attrFile = status.attrFile;
}
