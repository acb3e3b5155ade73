#include "sortorder/stamping.h"

#include <array>

#include "common/file_access.h"
#include "platform/dos_files.h"
#include "sortorder/sort_code.h"

std::uint8_t StampHeader(std::string_view path, StampKind kind, std::uint8_t tableByte4,
                         const FileFailureReports& reports) {
  const FileHandle file = OpenFile(path, OpenMode::ReadWrite);
  if (file < 0) Report(reports.failOpen, path);
  SeekTo(file, kStampOffset);
  std::array<std::uint8_t, kStampSize> stamp{};
  if (ReadBytes(file, stamp) != static_cast<int>(kStampSize)) Report(reports.failRead, path);
  const std::uint8_t byte4 = stamp[4];
  stamp[0] = static_cast<std::uint8_t>(SortCode & 0xFF);
  if (kind == StampKind::Index) {
    stamp[3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(tableByte4 + SortCode) % 255);
  }
  SeekTo(file, kStampOffset);
  if (WriteBytes(file, stamp) != static_cast<int>(kStampSize)) Report(reports.failWrite, path);
  CloseFile(file);
  return byte4;
}

std::uint16_t StampDirectory(std::string_view prefix, const FileFailureReports& reports) {
  std::uint16_t stamped = 0;
  const std::string pattern = std::string(prefix) + "*.DB";
  HDIR search = HDIR_CREATE;
  FILEFINDBUF entry{};
  std::uint16_t count = 1;
  std::uint16_t rc = DosFindFirst(pattern, &search, FILE_NORMAL, &entry, sizeof entry, &count, 0);
  while (rc == NO_ERROR && count == 1) {
    std::string path = std::string(prefix) + entry.achName.data();
    const std::uint8_t byte4 = StampHeader(path, StampKind::Table, 0, reports);
    path.replace(path.rfind('.'), std::string::npos, ".QX");
    if (FileExists(path)) {
      StampHeader(path, StampKind::Index, byte4, reports);
      ++stamped;
    }
    rc = DosFindNext(search, &entry, sizeof entry, &count);
  }
  if (search != HDIR_CREATE) DosFindClose(search);
  return stamped;
}
