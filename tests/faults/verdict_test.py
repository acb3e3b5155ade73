#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The fault matrix's verdicts, on the outcomes runs of it have given: a
known fault excuses only the problem it names, for its call, files and
errno; a program that is not there fails the matrix, and only a missing
host tool skips it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_matrix  # noqa: E402

FILES_DIFFER = "status 0 but the files are not those of a clean run"
PROMPT_AGAIN = "status 0 after the failed call"


def Call(name, *files):
    return {"call": name, "files": list(files)}


class KnownFaults(unittest.TestCase):
    def setUp(self):
        self.known = fault_matrix.LoadKnown()

    def Reason(self, scenario, call, err_name, problems):
        return fault_matrix.KnownReason(self.known, scenario, call, err_name, problems)

    def test_a_diskette_file_passed_over_is_a_violation(self):
        # dvsetup passing over a file of DISK I whose look-up fails: the
        # run ends with status 0 and a file of the installation missing.
        for scenario in ("dvsetup", "dvsetup-again"):
            self.assertIsNone(self.Reason(scenario, Call("newfstatat", "a/misc"), "EIO",
                                          [FILES_DIFFER]))
        self.assertIsNone(self.Reason("dvsetup-two-disks", Call("newfstatat", "disk1/misc"),
                                      "EIO", [FILES_DIFFER]))

    def test_a_proof_file_looked_up_again_is_excused(self):
        self.assertIsNotNone(self.Reason("dvsetup", Call("newfstatat", "a/misc"), "EIO",
                                         [PROMPT_AGAIN]))

    def test_only_the_named_call_file_and_errno(self):
        cases = [("restamp", Call("newfstatat", "a/misc"), "EIO"),   # another program
                 ("dvsetup", Call("statx", "a/misc"), "EIO"),        # another call
                 ("dvsetup", Call("newfstatat", "a/misc/$HELP.DB"), "EIO"),  # a file in it
                 ("dvsetup", Call("newfstatat", "a/misc", "c/QRVL"), "EIO"),
                 ("dvsetup", Call("newfstatat"), "EIO"),             # no file at all
                 ("dvsetup", Call("newfstatat", "a/misc"), "EACCES")]
        for scenario, call, err_name in cases:
            with self.subTest(scenario=scenario, call=call, errno=err_name):
                self.assertIsNone(self.Reason(scenario, call, err_name, [PROMPT_AGAIN]))

    def test_every_problem_of_a_run_must_be_excused(self):
        call = Call("newfstatat", "a/misc")
        self.assertIsNone(self.Reason("dvsetup", call, "EIO", [PROMPT_AGAIN, FILES_DIFFER]))
        for never in ("hang: no end within 10 s", "left behind: c/QRVL/dvaro/~dvcopy.1"):
            self.assertIsNone(self.Reason("dvsetup", call, "EIO", [never]))
        self.assertIsNone(self.Reason("dvsetup", call, "EIO", []))

    def test_a_line_without_its_problem_or_reason_is_refused(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("dvsetup* newfstatat a/misc EIO -- a reason but no problem\n")
        try:
            with self.assertRaises(ValueError):
                fault_matrix.LoadKnown(f.name)
        finally:
            os.unlink(f.name)


class MissingProgram(unittest.TestCase):
    def test_a_program_not_there_fails_the_matrix(self):
        empty = tempfile.mkdtemp(prefix="devaro-verdict-")
        try:
            run = subprocess.run([sys.executable, fault_matrix.__file__, "--bin", empty,
                                  "--scenario", "restamp", "--quick"],
                                 capture_output=True, text=True, timeout=60)
        finally:
            shutil.rmtree(empty)
        if run.returncode == 77:
            # Only a host tool missing here may skip, and it is named.
            self.assertIn("the host tool strace", run.stdout)
        else:
            self.assertEqual(run.returncode, 1, run.stdout)
            self.assertIn("restamp is not there to be run", run.stdout)


if __name__ == "__main__":
    unittest.main()
