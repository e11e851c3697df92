#!/usr/bin/env python3
"""Writes the SHA-256 fingerprints of files into the table inside setup.exe.

usage: write-fingerprints.py EXE BASE_DIR RELATIVE_PATH...

Each RELATIVE_PATH (with / or \\ between folders) names a file below BASE_DIR,
the folder that EXE runs from. Its path, with backslashes, and the SHA-256 of
its bytes go into the table that EXE carries (sys/fingerprints.h describes
the layout); the entries written before are replaced. EXE is changed in
place and keeps its size. Fails, changing nothing, when EXE has no table or
more than one, or when a path does not fit.
"""
import hashlib
import os
import struct
import sys

MARKER = b"SetupDigests/v1\0"
MAX_ENTRIES = 16
PATH_BYTES = 96
ENTRY_BYTES = PATH_BYTES + 32
TABLE_BYTES = len(MARKER) + 8 + MAX_ENTRIES * ENTRY_BYTES


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.digest()


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 64
    exe, base, relatives = argv[0], argv[1], argv[2:]
    if len(relatives) > MAX_ENTRIES:
        sys.stderr.write(f"{exe}: room for {MAX_ENTRIES} fingerprints, {len(relatives)} given\n")
        return 1
    with open(exe, "rb") as f:
        image = bytearray(f.read())
    offset = image.find(MARKER)
    if offset < 0 or image.find(MARKER, offset + 1) >= 0:
        what = "no" if offset < 0 else "more than one"
        sys.stderr.write(f"{exe} has {what} table for package fingerprints\n")
        return 1
    if offset + TABLE_BYTES > len(image):
        sys.stderr.write(f"{exe}: the fingerprint table is cut short\n")
        return 1

    table = bytearray(TABLE_BYTES)
    table[: len(MARKER)] = MARKER
    struct.pack_into("<II", table, len(MARKER), len(relatives), 0)
    for i, relative in enumerate(relatives):
        name = relative.replace("/", "\\").encode("ascii")
        if not name or len(name) >= PATH_BYTES:
            sys.stderr.write(f"{relative}: path empty or longer than {PATH_BYTES - 1} bytes\n")
            return 1
        digest = sha256_of(os.path.join(base, *relative.replace("\\", "/").split("/")))
        entry = len(MARKER) + 8 + i * ENTRY_BYTES
        table[entry : entry + len(name)] = name
        table[entry + PATH_BYTES : entry + ENTRY_BYTES] = digest
    with open(exe, "r+b") as f:
        f.seek(offset)
        f.write(table)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
