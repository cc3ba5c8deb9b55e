#!/usr/bin/env python3
"""test_skips.py [--ran] KIND LOG...: the GoogleTest skips of the Windows test
programs, which ctest counts as passed. LOG is ctest's
Testing/Temporary/LastTest.log or the output of one test program (named by
the file's stem). Prints each program's count of tests run and skipped and
every skip with its reason, and every failed test with the start of what
it printed (CI keeps only the end of a run's output); exits 1 when a skip
is not one that tests/expected_skips.txt allows for KIND (win64, win32,
wow64), or, with --ran, when a program ran no test at all."""
import fnmatch
import pathlib
import re
import sys

EXPECTED = pathlib.Path(__file__).resolve().parent.parent / "tests" / "expected_skips.txt"
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")
RAN = re.compile(r"^\[==========\] (\d+) tests? from \d+ test suites? ran")
FAILED = re.compile(r"^\[  FAILED  \] (\S+) \(\d+ ms\)$")
# Lines shown of a failed test's output, and of each of its assertions.
FAILURE_LINES = 40
ASSERTION_LINES = 8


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
    """(program, output lines, passed) for each program a log holds; passed
    is None where the log is one program's output."""
    text = path.read_text(errors="replace")
    if "\n<end of output>" not in text:
        return [(path.stem, text.splitlines(), None)]
    found = []
    # ctest's log: "N/M Test: NAME", ..., "Output:", a rule, the output,
    # "<end of output>", the time, a rule, "Test Passed." or how it failed.
    for m in re.finditer(r"^\d+/\d+ Test: (\S+)\n.*?^Output:\n-+\n(.*?)^<end of output>\n[^\n]*\n-+\n([^\n]*)",
                         text, re.M | re.S):
        found.append((m.group(1), m.group(2).splitlines(), m.group(3).startswith("Test Passed")))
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


def failure_lines(output):
    """What a failed test printed of its failures: each assertion's lines,
    or its last lines where it printed none."""
    marks = [i for i, line in enumerate(output) if line.endswith(": Failure") or "): error:" in line]
    if not marks:
        return output[-FAILURE_LINES:]
    shown = []
    for i in marks:
        shown.extend(output[i:i + ASSERTION_LINES])
    return shown[:FAILURE_LINES]


def failures_in(lines):
    """[(test, what it printed of its failures)] for each failed test."""
    failures, output = [], []
    for line in lines:
        if line.startswith("[ RUN      ]"):
            output = []
        elif FAILED.match(line):
            failures.append((FAILED.match(line).group(1), failure_lines(output)))
        else:
            output.append(line)
    return failures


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
        for program, lines, passed in program_outputs(log):
            ran, skips = skips_in(lines)
            if ran is None and passed is not False:
                continue  # not a GoogleTest program
            print(f"{kind} {program}: {'no count of' if ran is None else ran} tests ran, {len(skips)} skipped")
            if need_run and ran == 0:
                print(f"FAIL {kind} {program}: no test ran")
                failed = True
            for test, reason in skips:
                ok = any(fnmatch.fnmatchcase(test, p) for p in allowed)
                print(f"  {'skipped' if ok else 'FAIL unexpected skip'} {test}: {reason}")
                failed = failed or not ok
            failures = failures_in(lines)
            for test, output in failures:
                print(f"  FAILED {test}:")
                for line in output:
                    print(f"    {line}")
            if passed is False and not failures:
                # Ended early, or failed with every test passed: how it ended.
                print(f"  FAILED {program} with no failed test; its last lines:")
                for line in lines[-FAILURE_LINES:]:
                    print(f"    {line}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
