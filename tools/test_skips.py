#!/usr/bin/env python3
"""test_skips.py [--ran] KIND LOG...: the GoogleTest skips of the Windows test
programs, which ctest counts as passed. LOG is ctest's
Testing/Temporary/LastTest.log or the output of one test program (named by
the file's stem). Prints each program's count of tests run and skipped and
every skip with its reason; exits 1 when a skip is not one that
tests/expected_skips.txt allows for KIND (win64, win32, wow64), or, with
--ran, when a program ran no test at all."""
import fnmatch
import pathlib
import re
import sys

EXPECTED = pathlib.Path(__file__).resolve().parent.parent / "tests" / "expected_skips.txt"
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")
RAN = re.compile(r"^\[==========\] (\d+) tests? from \d+ test suites? ran")


def expected_skips(kind, path=EXPECTED):
    """The patterns allowed for kind: lines "KIND[,KIND...] PATTERN REASON"."""
    patterns = []
    for line in path.read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        kinds, pattern = line.split()[:2]
        if kind in kinds.split(","):
            patterns.append(pattern)
    return patterns


def program_outputs(path):
    """(program, output lines) for each program a log holds."""
    text = path.read_text(errors="replace")
    if "\n<end of output>" not in text:
        return [(path.stem, text.splitlines())]
    found = []
    # ctest's log: "N/M Test: NAME", ..., "Output:", a rule, the output, "<end of output>".
    for m in re.finditer(r"^\d+/\d+ Test: (\S+)\n.*?^Output:\n-+\n(.*?)^<end of output>", text, re.M | re.S):
        found.append((m.group(1), m.group(2).splitlines()))
    return found


def skips_in(lines):
    """(ran, [(test, reason)]): a skip's reason is what the test printed after "Skipped"."""
    ran, skips, reason, in_test = None, [], [], False
    for line in lines:
        if line.startswith("[ RUN      ]"):
            reason, in_test = [], False
        elif line.endswith(": Skipped") or line.endswith("): Skipped"):
            in_test = True
        elif SKIPPED.match(line):
            skips.append((SKIPPED.match(line).group(1), " ".join(reason).strip()))
            in_test = False
        elif in_test:
            reason.append(line.strip())
        m = RAN.match(line)
        if m:
            ran = int(m.group(1))
    return ran, skips


def main(argv):
    need_run = "--ran" in argv
    args = [a for a in argv if a != "--ran"]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    kind, logs = args[0], [pathlib.Path(p) for p in args[1:]]
    allowed = expected_skips(kind)
    failed = False
    for log in logs:
        if not log.exists():
            print(f"FAIL {log}: no such log")
            failed = True
            continue
        for program, lines in program_outputs(log):
            ran, skips = skips_in(lines)
            if ran is None:
                continue  # not a GoogleTest program, or it ended early: ctest says so
            print(f"{kind} {program}: {ran} tests ran, {len(skips)} skipped")
            if need_run and ran == 0:
                print(f"FAIL {kind} {program}: no test ran")
                failed = True
            for test, reason in skips:
                ok = any(fnmatch.fnmatchcase(test, p) for p in allowed)
                print(f"  {'skipped' if ok else 'FAIL unexpected skip'} {test}: {reason}")
                failed = failed or not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
