// SPDX-License-Identifier: MIT
#include "platform/os2/copy_data.h"

#include "platform/os2/handles.h"

KernelCopy DosCopyRest(HFILE from, HFILE to, std::uint32_t redoUnit) {
  MediumFile* in = EntryOf(from);
  MediumFile* out = EntryOf(to);
  if (in == nullptr || out == nullptr) return KernelCopy::Unsupported;
  return CopyRestInKernel(*in, *out, redoUnit);
}
