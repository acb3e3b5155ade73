// SPDX-License-Identifier: MIT
// Under the sanitizers, the leaks of libdsk itself are not this tree's: its
// ImageDisk reader keeps the bytes it read of a file that is none of its
// images (a raw image, or no image at all), which each take-up of such a
// file asks it about. LeakSanitizer asks every test program for this list.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdsk.so\n"; }
