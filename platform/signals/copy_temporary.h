// SPDX-License-Identifier: MIT
// The host path of the temporary file a copy is writing, if any, so that a
// fatal signal can remove it before the process dies.
#pragma once

#include <string>

// Publishes the path of the temporary file now being written.
void SetCopyTemporary(const std::string& hostPath);
// The temporary file is gone or has become the target: nothing to remove.
void ClearCopyTemporary();
// Removes the published temporary file, if any. Async-signal-safe: it only
// reads an atomic pointer and calls RemoveHostFileNow.
void RemoveCopyTemporary();
// The host's removal of a file by its host path (unlink on POSIX).
void RemoveHostFileNow(const char* hostPath);
