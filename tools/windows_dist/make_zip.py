#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes a zip of the files of STAGE under the folder name FOLDER, the same
# bytes for the same files: names in order, every stamp the moment
# SOURCE_DATE_EPOCH names (UTC, at least 1980), no owners or extra fields,
# the .exe files executable.
#   make_zip.py STAGE FOLDER ZIP
import os
import sys
import time
import zipfile

stage, folder, target = sys.argv[1:4]
epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)
stamp = time.gmtime(epoch)[:6]
temporary = target + ".part"
with zipfile.ZipFile(temporary, "w") as out:
    for name in sorted(os.listdir(stage)):
        entry = zipfile.ZipInfo(folder + "/" + name, date_time=stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 0  # attributes as Windows' own (none set)
        with open(os.path.join(stage, name), "rb") as f:
            out.writestr(entry, f.read(), compresslevel=9)
os.replace(temporary, target)
