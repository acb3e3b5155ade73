#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The layering check on small trees of its own: a tree whose layers only
# reach down passes, and each way of reaching up (an include, a circle of
# includes, a link) fails, named where it stands, as does restamp linking
# the console.
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# A platform of three layers, from the top: os2, media, base.
CLEAN = {
    "platform/os2/dos_files.cpp": '#include "platform/media/medium.h"\n',
    "platform/media/medium.h": '#include "platform/base/os2_types.h"\n',
    "platform/media/host/host_names.cpp": '#include "platform/media/medium.h"\n',
    "platform/base/os2_types.h": "#include <cstdint>\n",
    "platform/os2/CMakeLists.txt": "add_library(platform_os2 STATIC dos_files.cpp)\n"
                                   "target_link_libraries(platform_os2 PUBLIC platform_media)\n",
    "platform/media/CMakeLists.txt": "add_library(platform_media STATIC host/host_names.cpp)\n"
                                     "target_link_libraries(platform_media PUBLIC platform_base)\n",
    "platform/base/CMakeLists.txt": "add_library(platform_base STATIC os2_types.cpp)\n",
}


def Run(files, check):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root, check], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_reaches_only_down_passes(self):
        for check in ("includes", "circles", "links"):
            self.assertEqual(Run(CLEAN, check), (0, ""), check)

    def test_each_way_up_fails_where_it_stands(self):
        upward_include = {"platform/base/os2_types.h": '#include "platform/os2/dos_files.h"\n'}
        kinds_beside = {"platform/media/host/host_names.cpp": '#include "platform/media/fat/x.h"\n'}
        upward_link = {"platform/base/CMakeLists.txt": "add_library(platform_base STATIC a.cpp)\n"
                                                       "target_link_libraries(platform_base PUBLIC platform_os2)\n"}
        console_in_restamp = {
            "platform/console/CMakeLists.txt": "add_library(platform_console STATIC a.cpp)\n",
            "restamp/CMakeLists.txt": "add_executable(restamp main.cpp)\n"
                                      "target_link_libraries(restamp PRIVATE platform_console)\n"}
        cases = [
            ("includes", upward_include,
             'platform/base/os2_types.h:1: platform/base/ includes "platform/os2/dos_files.h", '
             "a header of platform/os2/, a layer above"),
            ("includes", kinds_beside,
             'platform/media/host/host_names.cpp:1: platform/media/host/ includes '
             '"platform/media/fat/x.h", a header of platform/media/, beside it'),
            ("circles", upward_include, "folders in a circle: platform/base -> platform/os2"),
            ("links", upward_link, "platform/base/CMakeLists.txt:2: platform_base links platform_os2, "
                                   "a library of platform/os2/, a layer above"),
            ("links", console_in_restamp,
             "restamp/CMakeLists.txt:1: restamp links platform_console, which it leaves out"),
        ]
        for check, planted, expected in cases:
            with self.subTest(check=check, expected=expected):
                status, output = Run({**CLEAN, **planted}, check)
                self.assertEqual(status, 1)
                self.assertIn(expected, output)


if __name__ == "__main__":
    unittest.main()
