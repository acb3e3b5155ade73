// SPDX-License-Identifier: MIT
// The kinds of image this build reads: a raw image always, the formats of
// libdsk where the build found it (DEVARO_HAVE_LIBDSK).
#include <array>

#include "platform/media/fat/sector_source.h"

std::span<const SectorSourceMethods* const> SectorSources() {
#if DEVARO_HAVE_LIBDSK
  static constexpr std::array<const SectorSourceMethods*, 2> kSources{&kRawImage, &kHeldImage};
#else
  static constexpr std::array<const SectorSourceMethods*, 1> kSources{&kRawImage};
#endif
  return kSources;
}
