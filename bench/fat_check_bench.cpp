// SPDX-License-Identifier: MIT
// Times the check of a diskette's structure that runs when it is taken up
// (one pass over the FAT and every directory), against the whole take-up
// (open, boot sector, FAT, check), on the images named: the median of
// ROUNDS runs each. Never fails on the figures.
//
//   fat_check_bench [--rounds N] IMAGE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/media/fat/fat_layout.h"
#include "platform/media/fat/fat_volume.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 50;
  std::vector<std::string> images;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      images.push_back(a);
    }
  }
  for (const std::string& image : images) {
    std::vector<double> mounts, checks;
    bool damaged = false;
    for (int r = 0; r < rounds; ++r) {
      FatVolume v;
      auto t0 = std::chrono::steady_clock::now();
      if (MountFatVolume(image, &v) != NO_ERROR) {
        std::fprintf(stderr, "%s: not a FAT volume\n", image.c_str());
        return 1;
      }
      auto t1 = std::chrono::steady_clock::now();
      CheckFatVolume(v);
      auto t2 = std::chrono::steady_clock::now();
      mounts.push_back(Millis(t1 - t0));
      checks.push_back(Millis(t2 - t1));
      damaged = v.damaged;
      UnmountFatVolume(&v);
    }
    std::printf("%-40s take-up %8.3f ms   check alone %8.3f ms%s\n", image.c_str(), Median(mounts),
                Median(checks), damaged ? "   (damaged)" : "");
  }
  return 0;
}
