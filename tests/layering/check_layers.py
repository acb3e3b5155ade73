#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads every .cpp and .h outside tests/ and bench/, and the CMake files,
# and checks the layering:
#   includes   each file includes only headers of its own folder and of the
#              layers below its own (LAYERS), within what its folder reaches
#   circles    no two folders include each other, directly or around a ring
#   hosts      POSIX headers only in posix/ folders of platform/, Windows
#              headers only in win32/ ones, a host folder's own headers only
#              from a folder of the same host
#   sizes      no source file over 300 lines, no function over 60
#   links      each library links only libraries of the layers below its own,
#              and restamp links no console nor installer's reports
# Every violation is printed as file:line and the check fails on any.
#   python3 check_layers.py SOURCE_DIR [includes|circles|hosts|sizes|links ...]
import os
import re
import sys

MAX_FILE_LINES = 300
MAX_FUNCTION_LINES = 60

# The layers, from the top; the folders of one row stand side by side and
# see nothing of each other. Each layer uses only those below it, and its
# library links only theirs. The console is reached from below only through
# the one seam a program links (its console_link.h, the last row): the
# library that fills it is platform_console_link or platform_noconsole.
LAYERS = [
    ("dvsetup", "dvupdate", "restamp"),
    ("common/reports",),  # the installers' reports, above their screens
    ("console", "sortorder"),
    ("common/files",),  # the file services every program uses
    ("platform/console",),
    ("platform/os2",),
    ("platform/process",),  # standard streams, the start check, the end
    ("platform/drives",),
    ("platform/media",),  # the dispatch: the media by drive, the calls through their tables
    ("platform/media/host", "platform/media/fat"),  # the kinds, each filling one table
    ("platform/media/medium_operations.h",),  # the interface: the table a kind fills,
    ("platform/media/medium_types.h",),  # and the structures every kind works on
    ("platform/signals",),  # Ctrl+C and its delivery, fatal signals
    ("platform/base",),
    ("platform/console/console_link.h",),
]

# Folders that see less than every layer below them. The programs' own code calls the
# platform only through the OS/2-named services, the console's calls and the
# process's streams and signals. In the lists "a/**" is anything below a/,
# "a/*.h" a header directly in a/, anything else one file.
FILES_PLATFORM = ["platform/base/**", "platform/signals/**", "platform/process/**",
                  "platform/os2/**"]
SCREEN_PLATFORM = FILES_PLATFORM + ["platform/console/**"]
ABOVE_PLATFORM = SCREEN_PLATFORM + ["common/**", "console/**", "sortorder/**"]
REACH = {
    "common/files": FILES_PLATFORM,
    "sortorder": FILES_PLATFORM + ["common/files/**"],
    "console": SCREEN_PLATFORM + ["common/files/**"],
    "common/reports": SCREEN_PLATFORM + ["common/**", "console/**"],
    # dvsetup refuses a start without drive A, which only the drive table knows.
    "dvsetup": ABOVE_PLATFORM + ["platform/drives/drives.h"],
    "dvupdate": ABOVE_PLATFORM,
    "restamp": ABOVE_PLATFORM,
}

# Folders inside a layer, and what each sees of its own layer beside
# itself. dvupdate takes the steps of the add-on's directory that both
# installers share, which dvsetup/ holds and both link.
BESIDE = {
    "dvupdate": ["dvsetup/addon_directory.h"],
}
# The libraries that stand for BESIDE's files at link time.
BESIDE_LIBRARIES = {"dvupdate": ["addon_directory"]}
# What a program links none of, directly or through its libraries: restamp
# has no screen and no installer's reports.
LEFT_OUT = {"restamp": ["platform_console", "platform_console_link", "console_screen",
                        "installer_screens", "install_reports"]}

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


def Within(folder, path):
    """True when path is folder itself (a file of its own row) or lies below it."""
    return path == folder or path.startswith(folder + "/")


def LayerOf(path):
    """The row of LAYERS that holds path (its most specific folder), or None."""
    best = None
    for row, folders in enumerate(LAYERS):
        for folder in folders:
            if Within(folder, path) and (best is None or len(folder) > len(best[1])):
                best = (row, folder)
    return best


def RuleFolder(path):
    """The most specific folder whose rule applies to path: its layer's folder,
    or a folder inside the layer that BESIDE names."""
    layer = LayerOf(path)
    inner = [f for f in BESIDE if Within(f, path)]
    if inner and (layer is None or len(max(inner, key=len)) > len(layer[1])):
        return max(inner, key=len)
    return None if layer is None else layer[1]


def MayInclude(path, header):
    """None when path may include header, else why not."""
    folder = RuleFolder(path)
    if Within(folder, header):
        return None
    mine, theirs = LayerOf(path), LayerOf(header)
    if theirs is None:
        return "a header of no layer"
    if any(Matches(p, header) for p in BESIDE.get(folder, [])):
        return None
    if theirs[0] < mine[0]:
        return f"a header of {theirs[1]}/, a layer above"
    if theirs[0] == mine[0]:
        return f"a header of {theirs[1]}/, beside it"
    reach = REACH.get(folder)
    if reach is not None and not any(Matches(p, header) for p in reach):
        return f"a header of {theirs[1]}/, which it does not reach"
    return None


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
        folder = RuleFolder(path)
        if folder is None:
            failures.append(f"{path}:1: no layer holds this folder")
            continue
        for number, system, header in Includes(root, path):
            if system:
                continue
            why = MayInclude(path, header)
            if why is not None:
                failures.append(f'{path}:{number}: {folder}/ includes "{header}", {why}')
    return failures


def CheckCircles(root, files):
    """Circles between the folders of LAYERS, found in the includes as they
    are, whatever the rules say: a folder that reaches itself again through
    the includes of others."""
    edges = {}
    for path in files:
        source = LayerOf(path)
        for number, system, header in Includes(root, path):
            target = None if system else LayerOf(header)
            if source is None or target is None or target[1] == source[1]:
                continue
            edges.setdefault(source[1], {}).setdefault(target[1], f"{path}:{number}")
    failures = []
    for group, ring in Circles(edges):
        steps = [f"{a} -> {b} ({edges[a][b]})" for a, b in zip(ring, ring[1:] + ring[:1])]
        failures.append(f"{edges[ring[0]][ring[1]]}: folders in a circle: " + ", ".join(steps) +
                        f"; in one group with it: {', '.join(sorted(group))}")
    return failures


def Circles(edges):
    """One ring through each group of folders that reach each other
    (Tarjan's strongly connected components, then a path around each)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def Visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, {})):
            if nxt not in index:
                Visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(set(group))

    for node in sorted(edges):
        if node not in index:
            Visit(node)
    return [(group, RingIn(edges, group)) for group in groups]


def RingIn(edges, group):
    """A path from the group's first folder back to it, inside the group."""
    start = min(group)
    paths = {start: [start]}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(edges.get(node, {})):
            if nxt == start:
                return paths[node]
            if nxt in group and nxt not in paths:
                paths[nxt] = paths[node] + [nxt]
                queue.append(nxt)
    return [start]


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


def CMakeFiles(root):
    """The CMake files of every folder but tests/ and bench/ (which link what
    they test) and build directories."""
    for top in sorted(os.listdir(root)):
        if top in ("tests", "bench") or top.startswith((".", "build")):
            continue
        path = os.path.join(root, top)
        if not os.path.isdir(path):
            continue
        for directory, subdirs, names in os.walk(path):
            subdirs[:] = sorted(d for d in subdirs if not d.startswith((".", "build")))
            for name in sorted(names):
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    yield os.path.relpath(os.path.join(directory, name), root)


def Targets(root):
    """Each library and program the CMake files add, with the folder that adds
    it and the line."""
    targets = {}
    for listing in CMakeFiles(root):
        with open(os.path.join(root, listing), encoding="utf-8") as f:
            text = f.read()
        for m in re.finditer(r"add_(?:library|executable)\(\s*([A-Za-z0-9_]+)", text):
            line = text.count("\n", 0, m.start()) + 1
            targets[m.group(1)] = (Folder(listing), f"{listing}:{line}")
    return targets


def Links(root, targets):
    """Each link of a library or program to another of the tree, as
    (target, linked, where)."""
    for listing in CMakeFiles(root):
        with open(os.path.join(root, listing), encoding="utf-8") as f:
            text = f.read()
        for m in re.finditer(r"target_link_libraries\(([^)]*)\)", text):
            words = m.group(1).split()
            line = text.count("\n", 0, m.start()) + 1
            if words and words[0] in targets:
                for word in words[1:]:
                    if word in targets:
                        yield words[0], word, f"{listing}:{line}"


def CheckLinks(root):
    targets = Targets(root)
    if not any(Within("platform", folder) for folder, _ in targets.values()):
        return ["no libraries found: the search is broken"]
    failures = []
    linked = {}
    for target, word, where in Links(root, targets):
        linked.setdefault(target, []).append(word)
        folder = targets[target][0]
        if word in BESIDE_LIBRARIES.get(folder, []):
            continue
        why = LinkUpwards(folder, targets[word][0])
        if why is not None:
            failures.append(f"{where}: {target} links {word}, {why}")
    for program, left_out in LEFT_OUT.items():
        reached, pending = set(), [program]
        while pending:
            for word in linked.get(pending.pop(), []):
                if word not in reached:
                    reached.add(word)
                    pending.append(word)
        for word in sorted(reached.intersection(left_out)):
            failures.append(f"{targets[program][1]}: {program} links {word}, which it leaves out")
    return failures


def LinkUpwards(folder, linked):
    """None when a library of folder may link one of linked, else why not."""
    if linked == folder:
        return None
    mine, theirs = LayerOf(folder + "/"), LayerOf(linked + "/")
    if mine is None or theirs is None:
        return f"a library outside the layers ({folder}/ or {linked}/)"
    if theirs[0] < mine[0]:
        return f"a library of {theirs[1]}/, a layer above"
    if theirs[0] == mine[0]:
        return f"a library of {theirs[1]}/, beside it"
    return None


def main():
    root = sys.argv[1]
    checks = sys.argv[2:] or ["includes", "circles", "hosts", "sizes", "links"]
    files = SourceFiles(root)
    if not any(f.startswith("platform/") for f in files):
        print(f"no sources found below {root}: the search is broken")
        return 1
    failures = []
    for check in checks:
        if check == "includes":
            failures += CheckIncludes(root, files)
        elif check == "circles":
            failures += CheckCircles(root, files)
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
