// SPDX-License-Identifier: MIT
#include "sortorder/stamping.h"

#include <array>

#include "common/files/file_access.h"
#include "common/files/system_errors.h"
#include "platform/os2/dos_files.h"
#include "sortorder/sort_code.h"

namespace {

// The index's check byte ties it to its table under this sort order: the
// table's byte 4 plus SortCode, modulo 255 as the index header defines the
// byte, so that it lies in 0..254 (a table's byte 4 of 255 with SortCode 0
// gives 0, not 255). The sum is formed in 16 bits; SortCode is at most
// 12240 (48 name bytes of at most 255), so it never wraps.
constexpr std::uint16_t kIndexCheckModulus = 255;

// Stamps the file at path; its failures are reported as of the file named.
std::uint8_t StampHeaderNamed(std::string_view path, std::string_view named, StampKind kind,
                              std::uint8_t tableByte4, const FileFailureReports& reports) {
  const FileHandle file = OpenFile(path, OpenMode::ReadWrite);
  if (file < 0) Report(reports.failOpen, named);
  SeekTo(file, kStampOffset);
  std::array<std::uint8_t, kStampSize> stamp{};
  if (ReadBytes(file, stamp) != static_cast<int>(kStampSize)) Report(reports.failRead, named);
  const std::uint8_t byte4 = stamp[4];
  stamp[0] = static_cast<std::uint8_t>(SortCode & 0xFF);
  if (kind == StampKind::Index) {
    const auto sum = static_cast<std::uint16_t>(tableByte4 + SortCode);
    stamp[3] = static_cast<std::uint8_t>(sum % kIndexCheckModulus);
  }
  SeekTo(file, kStampOffset);
  if (WriteBytes(file, stamp) != static_cast<int>(kStampSize)) Report(reports.failWrite, named);
  // A failed close may have lost the write.
  if (CloseFile(file) != 0) Report(reports.failWrite, named);
  return byte4;
}

// The index as the scan names it: the table's name with ".QX".
std::string ComposedIndexPath(const std::string& tablePath) {
  return tablePath.substr(0, tablePath.rfind('.')) + ".QX";
}

// The index beside a table, spelled with the case of the table's own
// extension: "a.db" gives "a.qx", "T.DB" gives "T.QX". The look-up finds a
// file of another case when this spelling is not there.
std::string IndexPathOf(std::string tablePath) {
  const std::size_t dot = tablePath.rfind('.');
  std::string extension = tablePath.substr(dot);
  for (char& c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const char upper = lower ? static_cast<char>(c - 32) : c;
    const char mapped = upper == 'D' ? 'Q' : upper == 'B' ? 'X' : upper;
    c = lower && mapped != upper ? static_cast<char>(mapped + 32) : mapped;
  }
  if (extension.size() != 3) extension = ".QX";
  return tablePath.replace(dot, std::string::npos, extension);
}

// A search call that reports no entry ends the scan when it found nothing
// more; any other failure is a failure to read the directory, or, when the
// search names the entry it could not look at, to open that entry.
void CheckSearchEnd(std::uint16_t rc, const FILEFINDBUF& entry, std::string_view prefix,
                    const std::string& pattern, const FileFailureReports& reports) {
  if (rc == NO_ERROR || rc == ERROR_NO_MORE_FILES || rc == ERROR_FILE_NOT_FOUND ||
      rc == ERROR_PATH_NOT_FOUND) {
    return;
  }
  StoreSystemError(rc);
  if (entry.cchName > 0) {
    Report(reports.failOpen, std::string(prefix) + entry.achName.data());
  }
  Report(reports.failRead, pattern);
}

}  // namespace

std::uint8_t StampHeader(std::string_view path, StampKind kind, std::uint8_t tableByte4,
                         const FileFailureReports& reports) {
  return StampHeaderNamed(path, path, kind, tableByte4, reports);
}

std::uint16_t StampDirectory(std::string_view prefix, const FileFailureReports& reports) {
  std::uint16_t stamped = 0;
  const std::string pattern = std::string(prefix) + "*.DB";
  HDIR search = HDIR_CREATE;
  FILEFINDBUF entry{};
  std::uint16_t count = 1;
  std::uint16_t rc = DosFindFirst(pattern, &search, FILE_NORMAL, &entry, sizeof entry, &count, 0);
  while (rc == NO_ERROR && count == 1) {
    const std::string path = std::string(prefix) + entry.achName.data();
    const std::uint8_t byte4 = StampHeader(path, StampKind::Table, 0, reports);
    // Looked up in the table's own case first, reported as composed.
    const std::string index = IndexPathOf(path);
    const std::string named = ComposedIndexPath(path);
    if (FileExists(index)) {
      StampHeaderNamed(index, named, StampKind::Index, byte4, reports);
      ++stamped;
    } else if (LastSystemError != kErrorNoSuchFile) {
      Report(reports.failOpen, named);
    }
    entry = FILEFINDBUF{};
    rc = DosFindNext(search, &entry, sizeof entry, &count);
  }
  CheckSearchEnd(rc, entry, prefix, pattern, reports);
  if (search != HDIR_CREATE) DosFindClose(search);
  return stamped;
}
