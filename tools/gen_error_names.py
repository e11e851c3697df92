#!/usr/bin/env python3
"""Generates diag/error_names.cpp, the table behind GetSystemErrorName.

Reads the error constants of mingw-w64's winerror.h and Windows Sockets
headers, keeps exactly the codes listed in RUNS, settles the codes that have
more than one name with NAME_CHOICES, and writes the sorted table. Any doubt
about the result stops the script with a message instead of writing a table
that quietly differs from the intended one.

Usage: tools/gen_error_names.py [--include-dir DIR] [--output PATH]
"""

import argparse
import os
import re
import sys

INCLUDE_DIR = "/usr/share/mingw-w64/include"
# winerror.h names the system and Windows Sockets codes; the Windows Sockets
# headers add the aliases that the name choices below settle.
HEADERS = ["winerror.h", "winsock2.h", "psdk_inc/_wsa_errnos.h"]
DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                              "..", "diag", "error_names.cpp")

# The codes that get a name, as (first, last) inclusive. Everything outside
# them prints as unmapped, even where the header names the code (1643, 3010).
RUNS = [
    # base system errors
    (0, 34), (36, 36), (38, 39), (50, 72), (80, 80), (82, 89), (100, 114),
    (117, 162), (164, 164), (167, 167), (170, 170), (173, 174), (180, 180),
    (182, 183), (186, 203), (205, 210), (212, 212), (214, 218), (230, 234),
    (240, 240), (254, 255), (258, 259), (266, 267), (275, 278), (282, 282),
    (288, 288), (298, 303), (317, 318), (487, 487), (534, 536), (994, 999),
    # stack, messages, registry
    (1001, 1022),
    # service control
    (1051, 1084),
    # media and devices, power, program loading, journal
    (1100, 1132), (1140, 1142), (1150, 1173), (1175, 1181),
    # network connections and miscellaneous
    (1200, 1265), (1271, 1271), (1273, 1287),
    # security
    (1300, 1338), (1340, 1399),
    # window manager
    (1400, 1462),
    # event log
    (1500, 1503),
    # Windows Installer
    (1601, 1642),
    # Windows Sockets
    (10004, 10004), (10009, 10009), (10013, 10014), (10022, 10022),
    (10024, 10024), (10035, 10071), (10091, 10093), (10101, 10112),
    # Windows Sockets name resolution
    (11001, 11004),
    # Windows Sockets quality of service
    (11005, 11031),
]
EXPECTED_CODES = 707
EXPECTED_RUNS = 53  # after joining adjacent pieces (1340-1399 + 1400-1462, 11001-11031)

# Codes with more than one name in the headers. The system's own name wins
# over NO_ERROR and over the Windows Sockets aliases (WSA_IO_PENDING,
# WSA_WAIT_TIMEOUT, WSANO_ADDRESS). A choice that stops being needed, or a
# code that gains a second name, stops the script.
NAME_CHOICES = {
    0: "ERROR_SUCCESS",
    6: "ERROR_INVALID_HANDLE",
    8: "ERROR_NOT_ENOUGH_MEMORY",
    87: "ERROR_INVALID_PARAMETER",
    258: "WAIT_TIMEOUT",
    995: "ERROR_OPERATION_ABORTED",
    996: "ERROR_IO_INCOMPLETE",
    997: "ERROR_IO_PENDING",
    11004: "WSANO_DATA",
    # The Windows SDK defines only the misspelt name for 11024; mingw-w64
    # defines the corrected WSA_QOS_EUNKNOWNPSOBJ and keeps the SDK's
    # spelling as an alias of it.
    11024: "WSA_QOS_EUNKOWNPSOBJ",
}

# Names the Windows SDK spells exactly so; the table must carry them unchanged.
IRREGULAR_SPELLINGS = {
    194: "ERROR_ITERATED_DATA_EXCEEDS_64k",
    199: "ERROR_AUTODATASEG_EXCEEDS_64k",
    201: "ERROR_RELOC_CHAIN_XEEDS_SEGLIM",
    206: "ERROR_FILENAME_EXCED_RANGE",
    10093: "WSANOTINITIALISED",
    11024: "WSA_QOS_EUNKOWNPSOBJ",
}

MAX_NAME_LENGTH = 44
LONGEST_NAME = "ERROR_EXE_CANNOT_MODIFY_STRONG_SIGNED_BINARY"
NAME_PATTERN = re.compile(r"^[A-Z][A-Z0-9_]*k?$")

DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)\s+(.*?)\s*$")
NUMBER_FORMS = [
    (re.compile(r"^__MSABI_LONG\((\d+)\)$"), lambda m: int(m.group(1))),
    (re.compile(r"^(\d+)L?$"), lambda m: int(m.group(1))),
    (re.compile(r"^\(\s*WSABASEERR\s*\+\s*(\d+)\s*\)$"), lambda m: 10000 + int(m.group(1))),
]
ALIAS_FORM = re.compile(r"^\(?([A-Za-z_][A-Za-z0-9_]*)\)?$")


class GenerationError(Exception):
    pass


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def read_defines(paths):
    """Returns {name: code} for the decimal constants of the headers, with
    aliases (NAME defined as another NAME) resolved to their code."""
    numbers = {}
    aliases = {}
    for path in paths:
        with open(path, encoding="latin-1") as header:
            text = strip_comments(header.read())
        for line in text.splitlines():
            match = DEFINE.match(line)
            if not match:
                continue
            name, value = match.groups()
            for form, convert in NUMBER_FORMS:
                number = form.match(value)
                if number:
                    code = convert(number)
                    if numbers.setdefault(name, code) != code:
                        raise GenerationError("%s defined as %d and %d"
                                              % (name, numbers[name], code))
                    break
            else:
                alias = ALIAS_FORM.match(value)
                if alias:
                    aliases[name] = alias.group(1)
    for name, target in aliases.items():
        seen = {name}
        while target in aliases and target not in seen:
            seen.add(target)
            target = aliases[target]
        if target in numbers and name not in numbers:
            numbers[name] = numbers[target]
    return numbers


def covered_codes():
    codes = []
    for first, last in RUNS:
        if first > last or (codes and first <= codes[-1]):
            raise GenerationError("runs out of order at %d-%d" % (first, last))
        codes.extend(range(first, last + 1))
    joined = sum(1 for i, code in enumerate(codes) if i == 0 or code != codes[i - 1] + 1)
    if len(codes) != EXPECTED_CODES or joined != EXPECTED_RUNS:
        raise GenerationError("runs hold %d codes in %d runs, expected %d in %d"
                              % (len(codes), joined, EXPECTED_CODES, EXPECTED_RUNS))
    return codes


def is_error_name(code, name):
    """Names of the error-code families, with the Windows Sockets aliases of
    system codes (WSA_IO_PENDING); the headers also define sizes and limits
    with small numbers (WSAPROTOCOL_LEN)."""
    if code < 10000:
        return name.startswith(("ERROR_", "WAIT_", "NO_ERROR", "WSA_"))
    return name.startswith("WSA")


def family_allows(code, name):
    """The naming rule: system codes are ERROR_*, socket codes WSA*."""
    if code == 258:
        return name == "WAIT_TIMEOUT"
    if code < 10000:
        return name.startswith("ERROR_")
    return code >= 10004 and name.startswith("WSA")


def choose_names(defines, codes):
    by_code = {}
    for name, code in defines.items():
        by_code.setdefault(code, []).append(name)
    table = []
    problems = []
    for code in codes:
        candidates = sorted(n for n in by_code.get(code, []) if is_error_name(code, n))
        chosen = NAME_CHOICES.get(code)
        if chosen is not None:
            if chosen not in candidates:
                problems.append("%d: chosen name %s not defined (have %s)"
                                % (code, chosen, candidates))
            elif len(candidates) == 1:
                problems.append("%d: choice %s is not needed any more" % (code, chosen))
        elif len(candidates) == 1:
            chosen = candidates[0]
        elif not candidates:
            problems.append("%d: no name" % code)
        else:
            problems.append("%d: several names %s and no choice" % (code, candidates))
        table.append((code, chosen))
    for code in NAME_CHOICES:
        if code not in codes:
            problems.append("%d: choice for a code outside the runs" % code)
    if problems:
        raise GenerationError("\n".join(problems))
    return table


def check_table(table):
    problems = []
    names = [name for _, name in table]
    if len(table) != EXPECTED_CODES:
        problems.append("%d entries, expected %d" % (len(table), EXPECTED_CODES))
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        problems.append("names used twice: %s" % duplicates)
    for code, name in table:
        if not NAME_PATTERN.match(name) or not family_allows(code, name):
            problems.append("%d: name %s breaks the naming rule" % (code, name))
        if len(name) > MAX_NAME_LENGTH:
            problems.append("%d: name %s longer than %d" % (code, name, MAX_NAME_LENGTH))
    if max(names, key=len) != LONGEST_NAME or sum(len(n) == len(LONGEST_NAME) for n in names) != 1:
        problems.append("longest name is %s, expected %s" % (max(names, key=len), LONGEST_NAME))
    lower_k = sorted(n for n in names if n.endswith("k"))
    if len(lower_k) != 2:
        problems.append("names ending in lower-case k: %s, expected two" % lower_k)
    as_dict = dict(table)
    for code, spelling in IRREGULAR_SPELLINGS.items():
        if as_dict.get(code) != spelling:
            problems.append("%d: %s, expected the spelling %s" % (code, as_dict.get(code), spelling))
    if problems:
        raise GenerationError("\n".join(problems))


def render(table):
    lines = [
        "// Generated by tools/gen_error_names.py from mingw-w64's headers",
        "// %s. Do not edit: change the script and run it again." % ", ".join(HEADERS),
        "#include \"diag/error_names.h\"",
        "",
        "#include <algorithm>",
        "#include <cstdio>",
        "#include <iterator>",
        "",
        "namespace {",
        "",
        "struct ErrorName {",
        "  int code;",
        "  const char* name;",
        "};",
        "",
        "// Sorted by code, for the halving search below.",
        "constexpr ErrorName kErrorNames[] = {",
    ]
    lines += ["    {%d, \"%s\"}," % (code, name) for code, name in table]
    lines += [
        "};",
        "",
        "static_assert(std::size(kErrorNames) == %d, \"one entry per covered code\");" % len(table),
        "",
        "}  // namespace",
        "",
        "std::string GetSystemErrorName(int code) {",
        "  const ErrorName* end = std::end(kErrorNames);",
        "  const ErrorName* entry = std::lower_bound(",
        "      std::begin(kErrorNames), end, code,",
        "      [](const ErrorName& e, int value) { return e.code < value; });",
        "  if (entry != end && entry->code == code) return entry->name;",
        "  // \"ERROR_UNMAPPED_#-2147483648\" is 27 characters: the buffer never cuts.",
        "  char text[50] = {};",
        "  std::snprintf(text, sizeof(text), \"ERROR_UNMAPPED_#%d\", code);",
        "  return text;",
        "}",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--include-dir", default=INCLUDE_DIR)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    try:
        headers = [os.path.join(args.include_dir, h) for h in HEADERS]
        table = choose_names(read_defines(headers), covered_codes())
        check_table(table)
    except GenerationError as error:
        sys.exit("gen_error_names: table not written:\n%s" % error)
    with open(args.output, "w", newline="\n") as output:
        output.write(render(table))
    print("gen_error_names: %d names written to %s" % (len(table), os.path.normpath(args.output)))


if __name__ == "__main__":
    main()
