#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fault injection: each program is run once to record the system calls it
makes on its own files, then once per (call, occurrence, errno) with strace
failing exactly that call, and every run is checked against the invariants:

  - a run in which the failed call was hit ends with a non-zero status,
    unless the call is on the short list of failures a program tolerates;
  - a run that ends with status 0 leaves every file as a clean run does;
  - every file is byte for byte (with its mode and attributes) either as it
    was before the run or as a clean run leaves it, so a table changes only
    in its stamp and a replaced file is old or new, never between;
  - no file is left that a clean run does not leave (no temporary);
  - no run hangs or dies by a signal;
  - a non-zero status comes with the report that goes with it.

Usage: fault_matrix.py --bin BUILD/bin [--program P ...] [--quick]
       [--only SYSCALL:ERRNO:N] [--keep] [--jobs N]
Exit status: 0 when every invariant held, 1 on a violation or when a program
of the scenarios asked for is not built, 77 only when strace is not
installed or cannot trace here (the test is then skipped, saying which).
"""

import argparse
import concurrent.futures
import fnmatch
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SAMPLE = os.path.join(SOURCE, "examples", "sample")
RUN_TIMEOUT = 10  # seconds; a run that takes longer hangs

# ---------------------------------------------------------------- scenarios


def Table(byte4, size=60):
    data = bytearray(b"h" * size)
    data[45] = byte4
    return bytes(data)


def SetHidden(path):
    try:
        os.setxattr(path, "user.DOSATTRIB", b"0x2")
        return True
    except OSError:
        return False


def BuildRestamp(root, read_only_index):
    q = os.path.join(root, "c", "Q")
    tables = os.path.join(q, "TABLES")
    os.makedirs(tables)
    with open(os.path.join(q, "QRVLOS2.SOR"), "wb") as f:
        f.write(b'"intl"' + b"." * 60)
    files = {"A.DB": Table(200), "A.QX": Table(0), "B.DB": Table(1),
             "B.QX": Table(5), "C.DB": Table(7), ".H.DB": Table(3),
             ".H.QX": Table(3), "HID.DB": Table(4), "HID.QX": Table(4),
             "ORPHAN.QX": Table(9), "NOTE.TXT": b"not a table" * 9}
    if read_only_index:
        files["Z.DB"] = Table(11)
        files["Z.QX"] = Table(12)
    for name, data in files.items():
        with open(os.path.join(tables, name), "wb") as f:
            f.write(data)
    SetHidden(os.path.join(tables, "HID.DB"))
    SetHidden(os.path.join(tables, "HID.QX"))
    os.chmod(os.path.join(tables, "ORPHAN.QX"), 0o444)
    if read_only_index:
        os.chmod(os.path.join(tables, "Z.QX"), 0o444)
    return {"cwd": q, "args": ["TABLES\\"], "env": {"OS2_DRIVE_C": os.path.join(root, "c")},
            "input": b""}


def BuildDvupdate(root, installed):
    q = os.path.join(root, "c", "Q")
    dvaro = os.path.join(q, "dvaro")
    os.makedirs(dvaro)
    # Larger than one copy step, so that the copy takes several reads.
    head = b'"intl" sort order' + b"." * 40
    body = bytes((i * 7 + 3) % 251 for i in range(70000))
    with open(os.path.join(q, "QRVLOS2.SOR"), "wb") as f:
        f.write(head + body)
    old = os.path.join(dvaro, "DVAROOS2.SOR")
    with open(old, "wb") as f:
        f.write(b'"ascii" old sort order' + b"-" * 5000)
    os.chmod(old, 0o600)
    SetHidden(old)
    if installed:
        with open(os.path.join(dvaro, "DVAROOS2.EXE"), "wb") as f:
            f.write(b"program")
    return {"cwd": q, "args": [], "env": {"OS2_DRIVE_C": os.path.join(root, "c")},
            "input": b""}


def BuildDvsetup(root):
    c = os.path.join(root, "c")
    os.makedirs(c)
    shutil.copytree(os.path.join(SAMPLE, "QRVL"), os.path.join(c, "QRVL"))
    # Both diskettes in one directory: no change of disk is needed.
    for disk in ("disk1", "disk2"):
        shutil.copytree(os.path.join(SAMPLE, disk), os.path.join(root, "a"), dirs_exist_ok=True)
    return {"cwd": os.path.join(c, "QRVL"), "args": [],
            "env": {"OS2_DRIVE_C": c, "OS2_DRIVE_A": os.path.join(root, "a")},
            "input": b"\n\n\n\n"}


def BuildDvsetupAgain(root):
    """An installation over an earlier one: every file is replaced."""
    scenario = BuildDvsetup(root)
    dvaro = os.path.join(scenario["cwd"], "dvaro")
    os.makedirs(dvaro)
    names = ["DVAROOS2.SOR"] + sorted(os.listdir(os.path.join(root, "a", "misc"))) + \
        sorted(os.listdir(os.path.join(root, "a", "dvaro")))
    for name in names:
        with open(os.path.join(dvaro, name), "wb") as f:
            f.write(b"an earlier release of " + name.encode())
    os.chmod(os.path.join(dvaro, "DVAROOS2.MSG"), 0o600)
    SetHidden(os.path.join(dvaro, "DVAROOS2.AUX"))
    return scenario


def BuildDvsetupTwoDisks(root):
    """The two diskettes as two media of drive A, changed at the prompt."""
    c = os.path.join(root, "c")
    os.makedirs(c)
    shutil.copytree(os.path.join(SAMPLE, "QRVL"), os.path.join(c, "QRVL"))
    for disk in ("disk1", "disk2"):
        shutil.copytree(os.path.join(SAMPLE, disk), os.path.join(root, disk))
    return {"cwd": os.path.join(c, "QRVL"), "args": [],
            "env": {"OS2_DRIVE_C": c, "OS2_DRIVE_A": os.path.join(root, "disk1") + ":" +
                    os.path.join(root, "disk2")},
            "input": b"\n" * 8}


SCENARIOS = {
    # name: (program, builder)
    "restamp": ("restamp", lambda r: BuildRestamp(r, False)),
    "restamp-readonly": ("restamp", lambda r: BuildRestamp(r, True)),
    "dvupdate": ("dvupdate", lambda r: BuildDvupdate(r, True)),
    "dvupdate-new": ("dvupdate", lambda r: BuildDvupdate(r, False)),
    "dvsetup": ("dvsetup", BuildDvsetup),
    "dvsetup-again": ("dvsetup", BuildDvsetupAgain),
    "dvsetup-two-disks": ("dvsetup", BuildDvsetupTwoDisks),
}
QUICK_SCENARIOS = ["restamp", "dvupdate", "dvsetup"]

# ------------------------------------------------------- the strace trace

# Where each call names its files: ("fd", i) an fd argument, ("path", i) a
# path argument, ("at", i, j) a directory fd and a path relative to it.
ARG_FILES = {}
for _name in ("read write pread64 pwrite64 readv writev preadv pwritev lseek close fsync "
              "fdatasync ftruncate getdents64 fgetxattr fsetxattr flistxattr fremovexattr "
              "fchmod fchown fstat fstatfs fcntl ioctl dup dup2 dup3 fallocate fadvise64 "
              "flock fchdir syncfs").split():
    ARG_FILES[_name] = [("fd", 0)]
for _name in ("open creat stat lstat access getxattr lgetxattr setxattr lsetxattr listxattr "
              "llistxattr removexattr lremovexattr statfs chmod chown lchown truncate mkdir "
              "rmdir unlink readlink chdir utime utimes").split():
    ARG_FILES[_name] = [("path", 0)]
for _name in ("openat openat2 newfstatat statx mkdirat unlinkat fchmodat fchownat faccessat "
              "faccessat2 readlinkat utimensat mknodat").split():
    ARG_FILES[_name] = [("at", 0, 1)]
ARG_FILES.update({
    "rename": [("path", 0), ("path", 1)],
    "link": [("path", 0), ("path", 1)],
    "symlink": [("path", 1)],
    "renameat": [("at", 0, 1), ("at", 2, 3)],
    "renameat2": [("at", 0, 1), ("at", 2, 3)],
    "linkat": [("at", 0, 1), ("at", 2, 3)],
    "symlinkat": [("at", 1, 2)],
    "copy_file_range": [("fd", 0), ("fd", 2)],
    "sendfile": [("fd", 0), ("fd", 1)],
    "getcwd": [("path", 0)],
})

WRITES = {"write", "pwrite64", "writev", "pwritev", "copy_file_range", "sendfile",
          "fallocate", "ftruncate", "fsync", "fdatasync", "fsetxattr", "setxattr",
          "linkat", "mkdir", "mkdirat", "renameat2", "renameat", "rename"}
OPENS = {"open", "openat", "openat2", "creat", "mkdir", "mkdirat", "linkat", "renameat2",
         "renameat", "rename", "unlink", "unlinkat"}

LINE = re.compile(r"^(\d+)\s+([a-z_0-9]+)\((.*)$")
FD_ARG = re.compile(r"^(-?\d+|AT_FDCWD)<(.*)>(\(deleted\))?$")


def SplitCall(rest):
    """Splits 'a, b, {c, d}) = 3 ...' into the arguments and the result."""
    args, depth, cur, i, quote = [], 0, [], 0, False
    while i < len(rest):
        ch = rest[i]
        if quote:
            cur.append(ch)
            if ch == "\\" and i + 1 < len(rest):
                cur.append(rest[i + 1])
                i += 1
            elif ch == '"':
                quote = False
        elif ch == '"':
            quote = True
            cur.append(ch)
        elif ch in "([{":
            depth += 1
            cur.append(ch)
        elif ch in ")]}":
            if depth == 0:
                args.append("".join(cur).strip())
                return [a for a in args if a != ""], rest[i + 1:].strip()
            depth -= 1
            cur.append(ch)
        elif ch == "," and depth == 0:
            args.append("".join(cur).strip())
            cur = []
        else:
            cur.append(ch)
        i += 1
    return None, None


def Unquote(arg):
    m = re.match(r'^"((?:[^"\\]|\\.)*)"', arg)
    if not m:
        return None
    return bytes(m.group(1), "latin-1").decode("unicode_escape")


def FdPath(arg):
    m = FD_ARG.match(arg)
    if not m:
        return None
    # An unnamed file (O_TMPFILE) shows as its directory and inode number.
    return re.sub(r"/#\d+$", "/#unnamed", m.group(2))


def FilesOf(name, args):
    """The host paths a call acts on, as far as its arguments tell."""
    paths = []
    for spec in ARG_FILES.get(name, []):
        if spec[0] == "fd":
            p = FdPath(args[spec[1]]) if spec[1] < len(args) else None
        elif spec[0] == "path":
            p = Unquote(args[spec[1]]) if spec[1] < len(args) else None
        else:
            base = FdPath(args[spec[1]]) if spec[1] < len(args) else None
            rel = Unquote(args[spec[2]]) if spec[2] < len(args) else None
            if rel is None or rel == "":
                p = base
            elif rel.startswith("/") or base is None:
                p = rel
            else:
                p = os.path.join(base, rel)
        if p is not None:
            paths.append(os.path.normpath(p))
    return paths


def ParseTrace(path):
    """Yields (syscall, args, result, files) for each finished call."""
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = LINE.match(line.rstrip("\n"))
            if not m:
                continue
            args, result = SplitCall(m.group(3))
            if args is None or not result.startswith("="):
                continue
            yield m.group(2), args, result[1:].strip(), FilesOf(m.group(2), args)


# ------------------------------------------------------------ running


def Environment(scenario):
    env = {k: v for k, v in os.environ.items() if not k.startswith("OS2_")}
    env.update(scenario["env"])
    env["LC_ALL"] = "C"
    # A sanitized build: the leak check cannot run under a tracer.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


def RunTraced(binary, scenario, root, strace_args):
    """Runs the program under strace in its own session (no terminal)."""
    inp = os.path.join(root, "keys")
    with open(inp, "wb") as f:
        f.write(scenario["input"])
    out_path, err_path = os.path.join(root, "out"), os.path.join(root, "err")
    cmd = ["strace", "-f", "-qq", "-y", "-s", "160"] + strace_args + ["--", binary] + scenario["args"]
    with open(inp, "rb") as i, open(out_path, "wb") as o, open(err_path, "wb") as e:
        proc = subprocess.Popen(cmd, cwd=scenario["cwd"], env=Environment(scenario),
                                stdin=i, stdout=o, stderr=e, start_new_session=True)
        try:
            status = proc.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            status = "hang"
    with open(out_path, "rb") as o, open(err_path, "rb") as e:
        return status, o.read(), e.read()


def Snapshot(root):
    """Every file and directory below the drives: kind, bytes, mode, attributes;
    and apart from them the files' last-write times."""
    state, stamps = {}, {}
    for drive in DRIVE_TREES:
        top = os.path.join(root, drive)
        for dirpath, dirnames, filenames in os.walk(top):
            for name in dirnames + filenames:
                p = os.path.join(dirpath, name)
                rel = os.path.relpath(p, root)
                st = os.lstat(p)
                try:
                    attrs = tuple(sorted((a, os.getxattr(p, a, follow_symlinks=False))
                                         for a in os.listxattr(p, follow_symlinks=False)))
                except OSError:
                    attrs = ()
                if not os.path.isdir(p):
                    stamps[rel] = int(st.st_mtime)
                if os.path.isdir(p) and not os.path.islink(p):
                    state[rel] = ("dir", None, st.st_mode & 0o7777, attrs)
                elif os.path.islink(p):
                    state[rel] = ("link", os.readlink(p), 0, attrs)
                else:
                    with open(p, "rb") as f:
                        state[rel] = ("file", f.read(), st.st_mode & 0o7777, attrs)
    return state, stamps


DRIVE_TREES = ("c", "a", "disk1", "disk2")  # the drives' directories in a run
FIXED_STAMP = 1577880000  # an even second in the past: what a copy must carry over


def FixStamps(root):
    for drive in DRIVE_TREES:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, drive)):
            for name in filenames:
                os.utime(os.path.join(dirpath, name), (FIXED_STAMP, FIXED_STAMP))


def Build(builder, root):
    scenario = builder(root)
    FixStamps(root)
    return scenario


def Scratch():
    return tempfile.mkdtemp(prefix="devaro-faults-")


def Remove(root):
    for dirpath, dirnames, _ in os.walk(root):
        for d in dirnames:
            try:
                os.chmod(os.path.join(dirpath, d), 0o755)
            except OSError:
                pass
    shutil.rmtree(root, ignore_errors=True)


class Baseline:
    pass


def RecordBaseline(binary, name, program, builder):
    root = os.path.realpath(Scratch())
    try:
        scenario = Build(builder, root)
        base = Baseline()
        base.name, base.program, base.binary, base.builder = name, program, binary, builder
        base.before, _ = Snapshot(root)
        trace = os.path.join(root, "trace")
        base.status, base.out, base.err = RunTraced(binary, scenario, root, ["-o", trace])
        base.after, base.stamps = Snapshot(root)
        base.calls = []  # (syscall, occurrence, files relative to root, read-only fd?)
        counts, fd_modes = {}, {}
        for call, args, result, files in ParseTrace(trace):
            counts[call] = counts.get(call, 0) + 1
            if call in ("openat", "open", "openat2") and FdPath(result.split()[0]) is not None:
                fd_modes[result.split("<")[0]] = "O_RDONLY" in (args[2] if len(args) > 2 else "")
            inside = [os.path.relpath(p, root) for p in files
                      if p == root or p.startswith(root + "/")]
            if not inside:
                continue
            read_only = False
            if call == "close":
                read_only = fd_modes.get(args[0].split("<")[0], False) or \
                    os.path.isdir(os.path.join(root, inside[0]))
            elif call == "openat":
                read_only = len(args) > 2 and "O_RDONLY" in args[2] and "O_CREAT" not in args[2]
            base.calls.append((call, counts[call], inside, read_only, args, result))
        return base
    finally:
        Remove(root)


# ------------------------------------------------------------ invariants

# Failures a program may survive with status 0, each with its reason. A
# tolerated failure still has to leave every file as a clean run does.
TOLERATED = [
    ("close", "ro", "a descriptor that was only read from loses nothing when its close fails"),
    ("copy_file_range", "", "the copy falls back to its buffer loop, which moves the same bytes "
     "again and reports its own failures"),
    ("statx", "", "the creation time is optional: without it the last-write time stands in, "
     "as on file systems that keep none"),
    ("flock", "", "the copy's lock on its directory is advisory: without it the copy only "
     "leaves an old temporary alone and takes another name"),
    ("fcntl", "std", "only EBADF says a standard stream is closed; any other answer leaves it "
     "as it is"),
    ("ioctl", "std", "a terminal query on a standard stream that is no terminal"),
    ("newfstatat", "std", "the type of a standard stream only chooses how output is buffered"),
    ("openat", "replaced-ro", "the file a copy replaces is opened for reading only to give its "
     "cached pages back before the copy: without it they go at the rename"),
    ("fadvise64", "", "advice about cached pages only: the bytes are the same without it"),
    ("fstatfs", "", "the kind of file system only decides whether the copy takes its blocks "
     "ahead"),
    ("fallocate", "", "blocks taken ahead only spare the write-back its allocation: without "
     "them the copy takes its blocks as it writes, and meets a full disk itself"),
]
# Besides these, a failure whose only trace is a copy's date and time (the
# destination is complete and correct, but carries the time it was written)
# is the copy's stamp step failing, which reports nothing by design.


def Tolerated(call):
    for name, kind, reason in TOLERATED:
        if name != call["call"]:
            continue
        if kind == "ro" and not call["read_only"]:
            continue
        if kind == "replaced-ro" and not (call["read_only"] and call["replaced"]):
            continue
        if kind == "std" and not call["std"]:
            continue
        return reason
    return None


RESTAMP_REPORT = re.compile(rb"^(Open|Read|Write) failed on file (.+)\r\n: (.+)\r\n$")
INSTALLER_REPORT = re.compile(rb"\r\nCannot (?:open|read|write|access|find) (?:file|directory) (.+) : (.+)\r\n")
CODE_LINE = re.compile(rb"Installation Unsuccessful - Error Code: (\d+)\r\n")
STATUS_OF_CODE = {1: 2, 2: 2, 3: 1, 4: 1, 5: 1, 8: 3, 9: 3}


def HostCandidates(dos_path, scenario, root):
    """Host paths (relative to root) that a reported OS/2 path may stand for."""
    text = dos_path.decode("latin-1")
    drive = "C"
    if len(text) >= 2 and text[1] == ":":
        drive, text = text[0].upper(), text[2:]
    host_root = scenario["env"].get("OS2_DRIVE_" + drive)
    if host_root is None:
        return []
    parts = [p for p in text.replace("/", "\\").split("\\") if p]
    media = host_root.split(":")  # a drive may hold a list of media
    if text.startswith("\\"):
        bases = media
    elif drive == "C":  # the start directory, or the add-on directory made current
        bases = [scenario["cwd"], os.path.join(scenario["cwd"], "dvaro")]
    else:
        bases = media
    return [os.path.relpath(os.path.normpath(os.path.join(b, *parts)), root).lower()
            for b in bases]


def PathMatches(candidates, failed):
    """Does a report naming one of candidates fit a failed call on failed?"""
    for f in failed:
        f = f.lower()
        for c in candidates:
            c_dir = os.path.dirname(c)
            if c == f or c.startswith(f + "/"):
                return True  # the file itself or a directory on its way
            if os.path.dirname(f) == c_dir and os.path.basename(f).startswith(("~dvcopy.", "#unnamed")):
                return True  # the temporary of the destination named
            if os.path.basename(c) == "*.db" and f == c_dir:
                return True  # the search of the tables' directory
    return False


def ReportProblem(base, call, status, out, err, scenario, root):
    """What is wrong with the report of a failed run, or None."""
    if call["std"]:
        return None  # the report itself may be what could not be written
    if (status, out, err) == (base.status, base.out, base.err):
        return None  # the failure a clean run ends with
    if base.program == "restamp":
        m = RESTAMP_REPORT.match(err)
        if m:
            named, text = m.group(2), m.group(3)
        elif b"directory failed\r\n" in out:
            return None
        elif status == 125 and err.startswith(b"restamp: "):
            return None  # refused at start, before anything is touched
        else:
            return "status %s without a report on standard error" % status
    else:
        m = CODE_LINE.search(out)
        if m:
            code = int(m.group(1))
            if STATUS_OF_CODE.get(code) != status:
                return "error code %d ended with status %s" % (code, status)
        elif b"cancelled\r\n" in out and status == 1:
            return None  # a failed key read ends the wait as a break does
        elif not err.strip():
            return "status %s without a report" % status
        m = INSTALLER_REPORT.search(err)
        if not m:
            return None
        named, text = m.group(1), m.group(2)
    if text == b"Error 0":
        return "the report names no cause (Error 0)"
    if not PathMatches(HostCandidates(named, scenario, root), call["files"]):
        return "the report names %s" % named.decode("latin-1")
    return None


def Compare(base, state):
    """Files that are neither as before nor as after a clean run."""
    problems = []
    for rel in sorted(set(state) | set(base.before) | set(base.after)):
        now, old, new = state.get(rel), base.before.get(rel), base.after.get(rel)
        if now == old or now == new:
            continue
        if old is None and new is None:
            problems.append("left behind: %s" % rel)
        elif now is None:
            problems.append("removed: %s" % rel)
        else:
            ref = new if new is not None else old
            if now[0] != ref[0] or now[0] != "file":
                problems.append("changed kind: %s" % rel)
            elif now[1] not in (old and old[1], new and new[1]):
                ref_bytes = old[1] if old else new[1]
                outside = len(now[1]) != len(ref_bytes) or any(
                    a != b for i, (a, b) in enumerate(zip(now[1], ref_bytes)) if not 41 <= i <= 45)
                if outside and (rel.upper().endswith(".DB") or rel.upper().endswith(".QX")):
                    problems.append("bytes outside the stamp changed: %s" % rel)
                else:
                    problems.append("neither old nor new content: %s" % rel)
            else:
                problems.append("mode or attributes neither old nor new (%o %s): %s"
                                % (now[2], dict(now[3]), rel))
    return problems


def InjectOnce(base, call, err_name):
    root = os.path.realpath(Scratch())
    try:
        scenario = Build(base.builder, root)
        trace = os.path.join(root, "trace")
        spec = "%s:error=%s:when=%d" % (call["call"], err_name, call["n"])
        status, out, err = RunTraced(base.binary, scenario, root,
                                     ["-o", trace, "-e", "trace=" + call["call"],
                                      "-e", "inject=" + spec])
        hit_files = None
        for name, args, result, files in ParseTrace(trace):
            if "(INJECTED)" in result:
                hit_files = [os.path.relpath(p, root) for p in files
                             if p == root or p.startswith(root + "/")]
        state, stamps = Snapshot(root)
        problems = []
        hit = hit_files is not None
        if status == "hang":
            problems.append("hang: no end within %d s" % RUN_TIMEOUT)
        elif status < 0:
            problems.append("killed by signal %s" % signal.Signals(-status).name)
        elif status == 0:
            if state != base.after:
                problems.append("status 0 but the files are not those of a clean run")
            elif hit and Tolerated(call) is None:
                lost = [rel for rel, t in base.stamps.items()
                        if t == FIXED_STAMP and stamps.get(rel) != t]
                if not lost and (out, err) == (base.out, base.err):
                    problems.append("status 0 after the failed call (passed over: "
                                    "all as in a clean run)")
                elif not lost:
                    problems.append("status 0 after the failed call")
        elif hit:
            # Calls made ahead on other threads come in another order from run
            # to run: the report must name the file the failed call acted on.
            acted = dict(call, files=hit_files) if hit_files else call
            why = ReportProblem(base, acted, status, out, err, scenario, root)
            if why:
                problems.append(why)
        problems += Compare(base, state)
    finally:
        Remove(root)
    return {"hit": hit, "status": status, "problems": problems, "out": out, "err": err,
            "spec": spec, "drift": bool(hit_files) and hit_files != call["files"]}


# ------------------------------------------------------------ the matrix


def ErrnosFor(call_name, args):
    errs = ["EIO"]
    if call_name in WRITES:
        errs.append("ENOSPC")
    if call_name in OPENS:
        errs.append("EACCES")
    if call_name == "openat" and "O_CREAT" not in " ".join(args):
        errs = [e for e in errs if e != "ENOSPC"]
    return errs


def Plan(base, quick, cap):
    """The (call, errno) cases: all occurrences up to cap per call, then sampled."""
    by_call = {}
    for name, n, files, read_only, args, result in base.calls:
        std = any(os.path.basename(f) in ("out", "err", "keys") and os.path.dirname(f) == ""
                  for f in files)
        by_call.setdefault(name, []).append({"call": name, "n": n, "files": files,
                                             "read_only": read_only, "std": std,
                                             "replaced": any(
                                                 f in base.before and
                                                 base.after.get(f) != base.before[f]
                                                 for f in files),
                                             "args": args, "result": result})
    cases = []
    for name, calls in sorted(by_call.items()):
        limit = 10 if quick else cap
        if len(calls) > limit:
            step = len(calls) / limit
            picked = [calls[int(i * step)] for i in range(limit)]
            if calls[-1] not in picked:
                picked[-1] = calls[-1]
        else:
            picked = calls
        for i, call in enumerate(picked):
            errs = ErrnosFor(name, call["args"])
            if quick and i > 0:
                errs = errs[:1]
            for e in errs:
                cases.append((call, e))
    return cases


def LoadKnown(path=os.path.join(HERE, "known_faults.txt")):
    """Violations still open, each excused by name. A line: the scenarios (shell
    patterns), one system call, the files and the errnos (exact, each a
    comma-separated list); then " -- " and the problem excused, exactly as
    the matrix words it, and " -- " and the reason."""
    known = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields, problem, reason = (line.split(" -- ", 2) + ["", ""])[:3]
            parts = fields.split()
            if len(parts) != 4 or not problem or not reason:
                raise ValueError("%s:%d: not SCENARIOS CALL FILES ERRNOS -- PROBLEM -- REASON"
                                 % (path, number))
            scenarios, files, errs = (p.split(",") for p in (parts[0], parts[2], parts[3]))
            known.append({"scenarios": scenarios, "call": parts[1], "files": files,
                          "errnos": errs, "problem": problem.strip(), "reason": reason.strip(),
                          "line": line.partition(" -- ")[0], "seen": False})
    return known


# What a known fault never excuses.
NEVER_KNOWN = ("hang", "killed by signal", "left behind", "bytes outside the stamp")


def KnownReason(known, scenario, call, err_name, problems):
    """The reason that excuses a run's problems, or None when one of them is
    no line's: each problem must be named by a line for the scenario, the
    failed call, every file it acted on and the errno."""
    if not problems or any(p.startswith(NEVER_KNOWN) for p in problems):
        return None
    reasons = []
    for problem in problems:
        lines = [k for k in known
                 if any(fnmatch.fnmatch(scenario, p) for p in k["scenarios"]) and
                 k["call"] == call["call"] and call["files"] and
                 all(f in k["files"] for f in call["files"]) and
                 err_name in k["errnos"] and k["problem"] == problem]
        if not lines:
            return None
        lines[0]["seen"] = True
        reasons.append(lines[0]["reason"])
    return reasons[0]


def FileClass(base, rel):
    """A file's name, or its directory's for a directory of many like files."""
    parent = os.path.dirname(rel)
    siblings = [p for p in set(base.before) | set(base.after) if os.path.dirname(p) == parent]
    if len(siblings) > 6 and base.after.get(rel, ("",))[0] != "dir":
        return parent + "/*"
    return rel


def ProblemKind(base, problem):
    text, sep, rel = problem.partition(": ")
    if sep and (rel in base.before or rel in base.after or rel.startswith("c/") or
                rel.startswith("a/")):
        return text + ": " + re.sub(r"\d{3}$", "nnn", FileClass(base, rel))
    return problem


def Reproduction(args_bin, scenario, case):
    return "python3 tests/faults/fault_matrix.py --bin %s --scenario %s --only %s --keep" % (
        args_bin, scenario, case)


def Main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--scenario", action="append", choices=sorted(SCENARIOS))
    parser.add_argument("--quick", action="store_true", help="the bounded subset for CTest")
    parser.add_argument("--cap", type=int, default=400, help="occurrences per call, then sampled")
    parser.add_argument("--only", help="one case: SYSCALL:ERRNO:N")
    parser.add_argument("--keep", action="store_true", help="with --only: print the run")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--ignore-known", action="store_true",
                        help="count the faults of known_faults.txt as violations too")
    parser.add_argument("--emit-known", action="store_true",
                        help="print the violations as lines for known_faults.txt")
    opts = parser.parse_args()

    if shutil.which("strace") is None:
        print("fault injection skipped: the host tool strace is not installed (Debian: strace)")
        return 77
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", "inject=getpid:error=EIO",
                            "true"], capture_output=True)
    if probe.returncode != 0:
        print("fault injection skipped: the host tool strace cannot trace here\n" +
              probe.stderr.decode())
        return 77

    names = opts.scenario or (QUICK_SCENARIOS if opts.quick else list(SCENARIOS))
    known = [] if opts.ignore_known else LoadKnown()
    failed = False
    for name in names:
        program, builder = SCENARIOS[name]
        binary = os.path.join(os.path.abspath(opts.bin), program)
        if not os.access(binary, os.X_OK):
            print("%s: FAILED: the program %s is not there to be run" % (name, binary))
            failed = True
            continue
        base = RecordBaseline(binary, name, program, builder)
        if base.status == "hang" or base.status < 0:
            print("%s: the clean run did not end (%s)" % (name, base.status))
            failed = True
            continue
        if opts.only:
            sys_name, err_name, n = opts.only.split(":")
            matches = [c for c in Plan(base, False, 10 ** 9)
                       if c[0]["call"] == sys_name and c[0]["n"] == int(n)]
            if not matches:
                print("%s: occurrence %s of %s does not touch the scenario's files"
                      % (name, n, sys_name))
                return 1
            cases = [(matches[0][0], err_name)]
        else:
            cases = Plan(base, opts.quick, opts.cap)
        with concurrent.futures.ThreadPoolExecutor(max_workers=opts.jobs) as pool:
            results = list(pool.map(lambda c: (c, InjectOnce(base, c[0], c[1])), cases))
        table, violations, known_seen = {}, [], []
        for (call, err_name), r in results:
            row = table.setdefault(call["call"], [0, 0, 0, 0])
            row[0] += 1
            row[1] += r["hit"]
            row[2] += r["drift"]
            if r["problems"]:
                reason = KnownReason(known, name, call, err_name, r["problems"])
                if reason:
                    known_seen.append((call, err_name, r, reason))
                else:
                    row[3] += 1
                    violations.append((call, err_name, r))
        print("== %s (clean run: status %s, %d calls on its files)" % (
            name, base.status, len(base.calls)))
        print("  %-16s %6s %6s %6s %6s" % ("syscall", "runs", "hit", "drift", "fail"))
        for sys_name, (runs, hits, drift, bad) in sorted(table.items()):
            print("  %-16s %6d %6d %6d %6d" % (sys_name, runs, hits, drift, bad))
        print("  total %d runs, %d violations, %d known" % (
            len(results), len(violations), len(known_seen)))
        by_reason = {}
        for call, err_name, r, reason in known_seen:
            by_reason.setdefault(reason, []).append(r["spec"])
        for reason, specs in sorted(by_reason.items()):
            print("  known, not counted (%d runs, e.g. %s): %s" % (len(specs), specs[0], reason))
        groups = {}
        for call, err_name, r in violations:
            failed = True
            files = " ".join(FileClass(base, f) for f in call["files"])
            kinds = "; ".join(sorted(set(ProblemKind(base, p) for p in r["problems"])))
            g = groups.setdefault((call["call"], files, kinds), [0, set(), call, err_name, r])
            g[0] += 1
            g[1].add(err_name)
        for (sys_name, files, kinds), (count, errs, call, err_name, r) in sorted(groups.items()):
            print("  VIOLATION %dx %s (%s) on %s: %s" % (count, sys_name, ",".join(sorted(errs)),
                                                      files, kinds))
            print("    e.g. status %s after %s(%s) = %s" % (
                r["status"], call["call"], ", ".join(call["args"])[:160], call["result"][:60]))
            print("    repro: " + Reproduction(opts.bin, name, "%s:%s:%d" % (
                call["call"], err_name, call["n"])))
        if opts.emit_known:
            for (sys_name, files, kinds), (count, errs, call, err_name, r) in sorted(groups.items()):
                print("%s %s %s %s -- %s -- REASON" % (name, sys_name, files.replace(" ", ","),
                                                       ",".join(sorted(errs)), kinds))
        if opts.verbose:
            for call, err_name, r in violations:
                print("  %s on %s: status %s; %s" % (r["spec"], " ".join(call["files"]),
                                                     r["status"], "; ".join(r["problems"])))
                print("    stdout: %r" % r["out"][-300:])
                print("    stderr: %r" % r["err"][-300:])
        if opts.keep:
            for call, err_name, r in [(c[0], c[1], r) for c, r in results]:
                print("  %s hit=%s status=%s problems=%s" % (r["spec"], r["hit"], r["status"],
                                                          r["problems"]))
                print("    stdout: %r\n    stderr: %r" % (r["out"][-600:], r["err"][-600:]))
    if not opts.only and not opts.quick:
        for k in known:
            if not k["seen"] and any(fnmatch.fnmatch(n, p) for p in k["scenarios"] for n in names):
                print("known fault no longer seen: " + k["line"])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(Main())
