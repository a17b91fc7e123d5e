#!/usr/bin/python3
"""tools/check-ac-dat-rules rejects broken copies of the shipped data file.

Usage: tests/ac_dat_rules_test.py REPOSITORY-ROOT

Each case changes a copy of data/AC.DAT in one way and expects the check to
fail naming that fault; the unchanged copy must pass.
"""

import os
import subprocess
import sys
import tempfile


def replace_record(code, place):
    def change(raw):
        field = ('"%s"' % place) if "," in place else place
        lines = raw.split(b"\r\n")
        for i, line in enumerate(lines):
            if line.startswith(b"%d," % code):
                lines[i] = b"%d," % code + field.encode("cp437")
                return b"\r\n".join(lines)
        raise AssertionError("no record for %d" % code)
    return change


def both(*changes):
    def change(raw):
        for c in changes:
            raw = c(raw)
        return raw
    return change


def drop_record(code):
    def change(raw):
        lines = raw.split(b"\r\n")
        return b"\r\n".join(l for l in lines if not l.startswith(b"%d," % code))
    return change


def raw_line(code, line):
    def change(raw):
        lines = raw.split(b"\r\n")
        return b"\r\n".join(line if l.startswith(b"%d," % code) else l
                            for l in lines)
    return change


def swap_first_two(raw):
    lines = raw.split(b"\r\n")
    lines[0], lines[1] = lines[1], lines[0]
    return b"\r\n".join(lines)


CASES = [
    ("a valid code left out", drop_record(500), "code 500 has no record"),
    ("an added service code left out", drop_record(710),
     "code 710 has no record"),
    ("a code that is not valid", lambda raw: raw + b"555,Nowhere\r\n",
     "code 555 is neither valid nor a service code"),
    ("an overlay reads differently", replace_record(332, "Manhattan, New York"),
     "overlay group [212, 332, 646, 917] reads differently"),
    ("the 934 correction undone", replace_record(934, "New York, NY"),
     "correction of 934 not applied"),
    ("934 and its group named New York City",
     both(replace_record(631, "New York City, New York"),
          replace_record(934, "New York City, New York")),
     "correction of 934 not applied: 'New York City, New York' still names"),
    ("a state abbreviation", replace_record(619, "San Diego, CA"),
     "US code 619: 'San Diego, CA' does not end with a state name"),
    ("a US code in a province", replace_record(425, "Bellevue, Ontario"),
     "US code 425: 'Bellevue, Ontario' does not end with a state name"),
    ("a Canadian code in a state", replace_record(613, "Ottawa, Ohio"),
     "CA code 613: 'Ottawa, Ohio' does not end with a province name"),
    ("the package's spelling of a state", replace_record(509, "Washington State"),
     "US code 509: 'Washington State' does not end with a state name"),
    ("a country name in the package's capitals",
     replace_record(869, "Saint Kitts And Nevis"),
     "code 869: country name 'Saint Kitts And Nevis' is not in style"),
    ("a service code renamed", replace_record(833, "Toll free"),
     "service code 833 reads 'Toll free'"),
    ("a hand-checked answer changed with its group",
     both(replace_record(205, "Alabama"), replace_record(659, "Alabama")),
     "code 205 reads 'Alabama'; checked by hand"),
    ("a comma not quoted", raw_line(251, b"251,Mobile, Alabama"),
     "place with a comma not quoted"),
    ("a quoted place without a comma", raw_line(207, b'207,"Maine"'),
     "quoted place without a comma"),
    ("line feeds alone", lambda raw: raw.replace(b"\r\n", b"\n"),
     "the file does not end with CR LF"),
    ("a trailing blank line", lambda raw: raw + b"\r\n",
     "not 'code,place'"),
    ("a Ctrl-Z at the end", lambda raw: raw + b"\x1a",
     "Ctrl-Z"),
    ("records out of order", swap_first_two, "out of order or repeated"),
    ("a record twice", lambda raw: raw + raw.split(b"\r\n")[-2] + b"\r\n",
     "out of order or repeated"),
    ("a place too wide for the screen",
     replace_record(218, "D" * 70 + ", Minnesota"),
     "place wider than 79 characters"),
]


def run_check(root, path):
    result = subprocess.run(
        [os.path.join(root, "tools", "check-ac-dat-rules"), root, path],
        capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


def main(argv):
    root = argv[1]
    with open(os.path.join(root, "data", "AC.DAT"), "rb") as f:
        shipped = f.read()
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "AC.DAT")
        with open(path, "wb") as f:
            f.write(shipped)
        status, output = run_check(root, path)
        if status != 0:
            print("FAIL: the unchanged copy does not pass:\n" + output)
            failures += 1
        for name, change, expected in CASES:
            with open(path, "wb") as f:
                f.write(change(shipped))
            status, output = run_check(root, path)
            if status != 1 or expected not in output:
                print("FAIL: %s: exit %d, expected %r in:\n%s"
                      % (name, status, expected, output))
                failures += 1
            else:
                print("ok: %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
