// SPDX-License-Identifier: MIT
// Diskette images for tests, made and read back by the FAT tools of the host
// (mkfs.fat, mtools, fsck.fat), and raw edits of their bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Runs a shell command with MTOOLS_SKIP_CHECK=1 and TZ=UTC; its standard
// output, and its exit status in *status.
std::string Shell(const std::string& command, int* status = nullptr);
// The same, failing the current test when the status is not 0.
std::string ShellOk(const std::string& command);
std::string Quote(const std::filesystem::path& path);

// mkfs.fat -C with the given FAT kind (12 or 16) and size in KiB.
void MakeImage(const std::filesystem::path& image, int fatBits, int kilobytes,
               const std::string& extra = "");
// Copies a host file into the image at a DOS path ("::/SUB/NAME.EXT"), keeping its mtime.
void CopyIn(const std::filesystem::path& image, const std::filesystem::path& file,
            const std::string& target);
bool FsckClean(const std::filesystem::path& image, std::string* report = nullptr);
// Why the images cannot be made or checked here (mkfs.fat or fsck.fat of
// dosfstools, mtools not found on the PATH or in /usr/sbin), or "".
std::string FatToolsMissing();

std::vector<std::uint8_t> ImageBytes(const std::filesystem::path& image);
void PutImageBytes(const std::filesystem::path& image, const std::vector<std::uint8_t>& bytes);

// Raw edits of the first FAT of a FAT12 image with 512-byte sectors and one
// reserved sector, as mkfs.fat makes diskettes.
std::uint32_t Fat12Entry(const std::vector<std::uint8_t>& image, std::uint32_t cluster);
void SetFat12Entry(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint32_t value);

// Bytes with a pattern that shows misplaced blocks: each 4-byte group holds its offset.
std::string PatternBytes(std::size_t size, std::uint32_t seed);
