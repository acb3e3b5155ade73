#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads every .cpp and .h outside tests/ and bench/ and checks the layering:
#   includes   each folder includes only the folders its rule names
#   hosts      POSIX headers only in posix/ folders of platform/, Windows
#              headers only in win32/ ones, a host folder's own headers only
#              from a folder of the same host
#   sizes      no source file over 300 lines, no function over 60
#   links      no library beneath the programs links a program's library
# Every violation is printed as file:line and the check fails on any.
#   python3 check_layers.py SOURCE_DIR [includes|hosts|sizes|links ...]
import os
import re
import sys

MAX_FILE_LINES = 300
MAX_FUNCTION_LINES = 60
PROGRAMS = ("dvsetup", "dvupdate", "restamp")
LIBRARY_FOLDERS = ("platform", "common", "console", "sortorder")

# The rules, "X may include Y", most specific first: the first whose folder
# holds a file is its rule. A folder may always include itself and its own
# host folders (posix/ and win32/ below it). In the lists "a/**" is anything
# below a/, "a/*.h" a header directly in a/, anything else one file.
#
# The stack, from the top: the programs; common/reports/ (the installers'
# reports) above console/ (the installers' screens); console/ and sortorder/
# above common/files/, which stands on the platform. In the platform:
# console/ above os2/ and drives/ (a key wait lets go of the media); os2/
# above drives/ and the media's interface; drives/ above media/; the media's
# interface and dispatch (the files directly in media/) above media/host/
# and media/fat/, which see neither each other nor anything above the
# interface's headers; base/ under all.
#
# process/ stands beside the stack, not in it: every layer may use it, and it
# reaches up in three places, each named in its rule: the standard streams
# write through DosWrite (os2/), the start check reads the drive table
# (drives/), and the ends give the terminal back through
# console/console_link.h, the console's part the ends call (from
# process/dos_signals.cpp and win32/fatal_signals.cpp, as from os2/exit.cpp
# and os2/file_io.cpp).
BASE = ["platform/base/**"]
PROCESS = ["platform/process/**"]
MEDIA_INTERFACE = ["platform/media/*.h"]
CONSOLE_LINK = ["platform/console/console_link.h"]
FILES_PLATFORM = BASE + PROCESS + ["platform/os2/**"]
SCREEN_PLATFORM = FILES_PLATFORM + ["platform/console/**"]
ABOVE_PLATFORM = SCREEN_PLATFORM + ["common/**", "console/**", "sortorder/**"]

RULES = [
    ("platform/base", BASE),
    ("platform/process", BASE + PROCESS + ["platform/os2/**", "platform/drives/**"] + CONSOLE_LINK),
    ("platform/media/host", BASE + PROCESS + MEDIA_INTERFACE),
    ("platform/media/fat", BASE + PROCESS + MEDIA_INTERFACE),
    ("platform/media", BASE + PROCESS + ["platform/media/**"]),
    ("platform/drives", BASE + PROCESS + ["platform/media/**"]),
    ("platform/os2", BASE + PROCESS + ["platform/drives/**"] + MEDIA_INTERFACE + CONSOLE_LINK),
    ("platform/console", BASE + PROCESS + ["platform/os2/**", "platform/drives/**"]),
    ("common/files", FILES_PLATFORM),
    ("common/reports", SCREEN_PLATFORM + ["common/files/**", "console/**"]),
    ("console", SCREEN_PLATFORM + ["common/files/**"]),
    ("sortorder", FILES_PLATFORM + ["common/files/**"]),
    # dvsetup refuses a start without drive A, which only the drive table knows.
    ("dvsetup", ABOVE_PLATFORM + ["platform/drives/drives.h"]),
    # dvupdate takes the steps of the add-on's directory that both installers
    # share, which dvsetup/ holds and both link.
    ("dvupdate", ABOVE_PLATFORM + ["dvsetup/addon_directory.h"]),
    ("restamp", ABOVE_PLATFORM),
]

# Headers of the POSIX host, and of Windows (<io.h> is its C runtime's).
POSIX_HEADER = re.compile(
    r"^((unistd|fcntl|termios|dirent|poll|pthread|spawn|pwd|grp|dlfcn|semaphore|sched|"
    r"utime|libgen|fnmatch|glob|syslog|pty|utmp|strings)\.h|(sys|linux|netinet|arpa)/.*)$")
WINDOWS_HEADER = re.compile(r"^(windows|io|direct|conio|win[a-z0-9_]*)\.h$", re.IGNORECASE)
# mingw-w64's C runtime has an <fcntl.h> of its own, with the O_ and _O_ flags.
WINDOWS_C_RUNTIME = {"fcntl.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def SourceFiles(root):
    files = []
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if not os.path.isdir(path) or top.startswith(".") or top.startswith("build"):
            continue
        if top in ("tests", "bench"):
            continue
        for directory, subdirs, names in os.walk(path):
            subdirs[:] = sorted(d for d in subdirs if not d.startswith(".") and
                                not os.path.exists(os.path.join(directory, d, "CMakeCache.txt")))
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    files.append(os.path.relpath(os.path.join(directory, name), root))
    return files


def Folder(path):
    return path.rsplit("/", 1)[0] if "/" in path else ""


def RuleOf(path):
    for folder, allowed in RULES:
        if path.startswith(folder + "/"):
            return folder, allowed
    return None, None


def Matches(pattern, header):
    if pattern.endswith("/**"):
        return header.startswith(pattern[:-2])
    if pattern.endswith("/*.h"):
        return Folder(header) == pattern[:-4] and header.endswith(".h")
    return header == pattern


def HostOf(path):
    parts = path.split("/")
    return "posix" if "posix" in parts else "win32" if "win32" in parts else None


def Includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1) == "<", m.group(2)


def CheckIncludes(root, files):
    failures = []
    for path in files:
        folder, allowed = RuleOf(path)
        if folder is None:
            failures.append(f"{path}:1: no layering rule covers this folder")
            continue
        for number, system, header in Includes(root, path):
            if system or header.startswith(folder + "/") or any(Matches(p, header) for p in allowed):
                continue
            if header.split("/", 1)[0] in PROGRAMS:
                whose = "another program's" if path.split("/", 1)[0] in PROGRAMS else "a program's"
                failures.append(f'{path}:{number}: {folder}/ includes "{header}", {whose} header')
            else:
                failures.append(f'{path}:{number}: {folder}/ may not include "{header}"')
    return failures


def CheckHosts(root, files):
    failures = []
    for path in files:
        host = HostOf(path)
        in_platform = path.startswith("platform/")
        for number, system, header in Includes(root, path):
            if system:
                if POSIX_HEADER.search(header):
                    if host == "posix" and in_platform:
                        continue
                    if host == "win32" and in_platform and header in WINDOWS_C_RUNTIME:
                        continue
                    failures.append(f"{path}:{number}: <{header}>, a POSIX header, outside a "
                                    f"posix/ folder of platform/")
                elif WINDOWS_HEADER.search(header) and not (host == "win32" and in_platform):
                    failures.append(f"{path}:{number}: <{header}>, a Windows header, outside a "
                                    f"win32/ folder of platform/")
                continue
            wanted = HostOf(header)
            if wanted is not None and wanted != host:
                where = f"a {host}/ file" if host else "a neutral file"
                failures.append(f'{path}:{number}: {where} includes "{header}", a {wanted}/ header')
    return failures


def DigitSeparator(text, i):
    """True when the quote at i stands inside a number (0xFFFF'FFFF), not
    before a character literal (L'x')."""
    k = i
    while k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_"):
        k -= 1
    return k < i and text[k].isdigit()


def StripCode(text):
    """The text with comments, string and character literals and preprocessor
    lines blanked, every newline kept (so line numbers stay)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive, with its continued lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end - 1]))
            i = end
        elif c == '"' or (c == "'" and not DigitSeparator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


NAMESPACE_HEAD = re.compile(r'^(inline\s+)?namespace(\s+[\w:]+)?$|^extern\s*"\s*"$')
FUNCTION_TAIL = re.compile(r"\)\s*(const|noexcept(\s*\(.*\))?|override|final|&|&&|->[^;]*|\s)*$", re.DOTALL)


def AssignsAtTop(head):
    """True when head has an "=" outside parentheses and brackets that is no
    part of a comparison or of an operator's name: an initializer or a lambda."""
    head = re.sub(r"\boperator\s*[^\s(]+", "operator", head)
    depth = 0
    for k, c in enumerate(head):
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif c == "=" and depth == 0:
            before = head[k - 1] if k > 0 else ""
            after = head[k + 1] if k + 1 < len(head) else ""
            if before not in "=!<>" and after != "=":
                return True
    return False


def LongFunctions(path, text):
    """The functions at namespace scope (inside namespace {} too) longer than
    the limit, found by matching braces; the bodies of types, initializers
    and lambdas are skipped."""
    code = StripCode(text)
    failures = []
    scopes = []  # "namespace" or "other" for each open brace
    head_start = 0  # where the text before the next brace at this level begins
    paren = 0
    i = 0
    line_of = [0] * (len(code) + 1)
    line = 1
    for k, c in enumerate(code):
        line_of[k] = line
        if c == "\n":
            line += 1
    while i < len(code):
        c = code[i]
        if c in "([":
            paren += 1
        elif c in ")]":
            paren -= 1
        elif c == ";" and paren == 0:
            head_start = i + 1
        elif c == "}":
            if scopes:
                scopes.pop()
            head_start = i + 1
        elif c == "{":
            head = code[head_start:i].strip()
            at_namespace_scope = all(s == "namespace" for s in scopes)
            if paren == 0 and at_namespace_scope and NAMESPACE_HEAD.match(head):
                scopes.append("namespace")
                head_start = i + 1
            elif (paren == 0 and at_namespace_scope and "(" in head and FUNCTION_TAIL.search(head)
                  and not AssignsAtTop(head)):
                end = MatchingBrace(code, i)
                first = head_start + (len(code[head_start:i]) - len(code[head_start:i].lstrip()))
                lines = line_of[min(end, len(code) - 1)] - line_of[first] + 1
                if lines > MAX_FUNCTION_LINES:
                    shown = text.splitlines()[line_of[first] - 1].strip()
                    failures.append(f"{path}:{line_of[first]}: a function of {lines} lines "
                                    f"(at most {MAX_FUNCTION_LINES}): {shown}")
                i = end + 1
                head_start = i
                continue
            else:
                end = MatchingBrace(code, i)
                i = end + 1
                # A type's or an initializer's body belongs to a declaration
                # that goes on to its ";".
                continue
        i += 1
    return failures


def MatchingBrace(code, opening):
    depth = 0
    for k in range(opening, len(code)):
        if code[k] == "{":
            depth += 1
        elif code[k] == "}":
            depth -= 1
            if depth == 0:
                return k
    return len(code) - 1


def CheckSizes(root, files):
    failures = []
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = len(text.splitlines())
        if lines > MAX_FILE_LINES:
            failures.append(f"{path}:1: {lines} lines (at most {MAX_FILE_LINES})")
        failures += LongFunctions(path, text)
    return failures


def CMakeLists(root, folders):
    for folder in folders:
        for directory, subdirs, names in os.walk(os.path.join(root, folder)):
            subdirs[:] = sorted(d for d in subdirs if not d.startswith("build"))
            for name in sorted(names):
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    yield os.path.join(directory, name)


def LibrariesOf(root, folders):
    names = set()
    for listing in CMakeLists(root, folders):
        with open(listing, encoding="utf-8") as f:
            names.update(re.findall(r"add_library\(\s*([A-Za-z0-9_]+)", f.read()))
    return names


def CheckLinks(root):
    lower = LibrariesOf(root, LIBRARY_FOLDERS)
    upper = LibrariesOf(root, PROGRAMS)
    if not lower or not upper:
        return ["no libraries found: the search is broken"]
    failures = []
    folders = [d for d in sorted(os.listdir(root)) if os.path.isdir(os.path.join(root, d))
               and not d.startswith((".", "build"))]
    for listing in CMakeLists(root, folders):
        with open(listing, encoding="utf-8") as f:
            text = f.read()
        for link in re.findall(r"target_link_libraries\(([^)]*)\)", text):
            words = link.split()
            if words and words[0] in lower:
                for word in words[1:]:
                    if word in upper:
                        shown = os.path.relpath(listing, root)
                        failures.append(f"{shown}: {words[0]} links {word}, a program's library")
    return failures


def main():
    root = sys.argv[1]
    checks = sys.argv[2:] or ["includes", "hosts", "sizes", "links"]
    files = SourceFiles(root)
    if not any(f.startswith("platform/") for f in files):
        print(f"no sources found below {root}: the search is broken")
        return 1
    failures = []
    for check in checks:
        if check == "includes":
            failures += CheckIncludes(root, files)
        elif check == "hosts":
            failures += CheckHosts(root, files)
        elif check == "sizes":
            failures += CheckSizes(root, files)
        elif check == "links":
            failures += CheckLinks(root)
        else:
            print(f"unknown check {check}")
            return 2
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} violations")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
