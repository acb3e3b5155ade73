// SPDX-License-Identifier: MIT
// Files and directories through the platform, with failures left in
// LastSystemError for the caller's report. Files are opened without text
// translation and without sharing restrictions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using FileHandle = int;  // 0..39; -1 for a failed open
enum class OpenMode { ReadOnly, ReadWrite };

constexpr FileHandle kHandleLimit = 40;

bool FileExists(std::string_view path);
bool MakeDirectory(std::string_view path);
bool ChangeDirectory(std::string_view path);
// "C:\" and the current directory of the current drive; fails with 34 when
// it needs more than size bytes with its terminator.
std::optional<std::string> GetCurrentDirectory(std::size_t size);

FileHandle OpenFile(std::string_view path, OpenMode mode);
// Reads up to buffer.size() bytes; 0 at the end of the file, and from then
// on until SeekTo; -1 on failure.
int ReadBytes(FileHandle handle, std::span<std::uint8_t> buffer);
// Writes buffer; returns the count written (maybe short) or -1.
int WriteBytes(FileHandle handle, std::span<const std::uint8_t> buffer);
std::int64_t SeekTo(FileHandle handle, std::uint32_t offset);
int CloseFile(FileHandle handle);
