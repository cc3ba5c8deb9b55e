#!/usr/bin/env python3
"""The skip listing of the Windows test runs: an allowed skip passes and is
listed with its reason, any other fails, and --ran fails a program that ran
no test; a failed test is shown with its assertions, a program that failed
without one with its last lines; ctest's log and one program's output are
both read."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "test_skips.py")


def program_output(skipped=(), ran=None):
    lines = []
    for test in skipped:
        lines += [f"[ RUN      ] {test}", f"C:/src/tests/x_test.cpp:12: Skipped", f"reason of {test}", "",
                  f"[  SKIPPED ] {test} (0 ms)"]
    lines += ["[ RUN      ] Plain.Runs", "[       OK ] Plain.Runs (3 ms)"]
    count = len(skipped) + 1 if ran is None else ran
    lines += [f"[==========] {count} tests from 2 test suites ran. (5 ms total)", "[  PASSED  ] 1 test."]
    if skipped:
        lines += [f"[  SKIPPED ] {len(skipped)} tests, listed below:"] + [f"[  SKIPPED ] {t}" for t in skipped]
    return "\r\n".join(lines) + "\r\n"


def ctest_log(programs, status="Test Passed."):
    parts = ["Start testing: Dec 15 23:04 UTC", "-" * 58]
    for i, (name, output) in enumerate(programs, 1):
        parts += [f"{i}/{len(programs)} Testing: {name}", f"{i}/{len(programs)} Test: {name}",
                  f'Command: "/work/tools/wine-run.sh" "tm_{name}.exe"', "Output:", "-" * 58,
                  output.replace("\r\n", "\n") + "<end of output>", "Test time =   1.00 sec", "-" * 58,
                  status, ""]
    return "\n".join(parts)


def failed_test(test, printed):
    return [f"[ RUN      ] {test}"] + printed + [f"[  FAILED  ] {test} (7 ms)"]


class TestSkips(unittest.TestCase):
    def run_tool(self, *args, files):
        with tempfile.TemporaryDirectory() as root:
            paths = []
            for name, text in files:
                path = pathlib.Path(root, name)
                path.write_text(text)
                paths.append(str(path))
            return subprocess.run([sys.executable, TOOL, *args, *paths], capture_output=True, text=True)

    def test_allowed_and_unexpected_skips(self):
        cases = [
            ("nothing skipped", "win64", [], 0),
            ("a probe in the 64-bit tree", "win64", ["Probe.WindowsName"], 0),
            ("the emulated processor in the 32-bit tree", "win32", ["CpuSpeed.TheRealLoopCostsOneCyclePerAddition"], 0),
            ("two views skipped where they must run", "wow64", ["RegistryTest.BothViewsHoldTheirOwnValues"], 1),
            ("an emulator skip in the 64-bit tree", "win64", ["CpuSpeed.TheRealLoopCostsOneCyclePerAddition"], 1),
            ("a skip nobody allows", "win32", ["Probe.WindowsName", "CodePage.ActiveCodePageConversions"], 1),
        ]
        for name, kind, skipped, rc in cases:
            with self.subTest(name):
                log = ctest_log([("core_wine", program_output(skipped)), ("layers_check", "ok\n")])
                result = self.run_tool(kind, files=[("LastTest.log", log)])
                self.assertEqual(result.returncode, rc, result.stdout + result.stderr)
                self.assertIn(f"core_wine: {len(skipped) + 1} tests ran, {len(skipped)} skipped", result.stdout)
                for test in skipped:
                    self.assertIn(f"{test}: reason of {test}", result.stdout)

    def test_a_program_that_ran_nothing(self):
        files = [("core.log", program_output(ran=0)), ("detect.log", program_output())]
        self.assertEqual(self.run_tool("wow64", files=files).returncode, 0)
        result = self.run_tool("--ran", "wow64", files=files)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("FAIL wow64 core: no test ran", result.stdout)
        self.assertEqual(self.run_tool("--ran", "wow64", files=[("detect.log", program_output())]).returncode, 0)

    def test_failures_are_shown(self):
        assertion = ["C:/src/tests/x_test.cpp:40: Failure", "Expected equality of these values:", "  rc", "    Which is: 5"]
        chatter = [f"scanner line {i}" for i in range(60)]
        ran = ["[==========] 3 tests from 1 test suite ran. (9 ms total)"]
        cases = [
            # (name, output, ctest's status, shown, not shown)
            ("an assertion after much output", failed_test("A.Fails", chatter + assertion) + ran, "Test Failed.",
             ["  FAILED A.Fails:", "    C:/src/tests/x_test.cpp:40: Failure", "        Which is: 5"],
             ["scanner line 59"]),
            ("no assertion: the test's last lines", failed_test("A.Throws", chatter + ["unknown exception"]) + ran,
             "Test Failed.", ["  FAILED A.Throws:", "    scanner line 59", "    unknown exception"], ["scanner line 0\n"]),
            ("every test passed, the program did not", ["[ RUN      ] A.B", "[       OK ] A.B (1 ms)"] + ran +
             ["exit crash"], "Test Failed.", ["FAILED core_wine with no failed test", "    exit crash"], []),
            ("the program died in a test", ["[ RUN      ] A.B", "wine: Unhandled page fault"],
             "***Exception: SegFault", ["core_wine: no count of tests ran", "    wine: Unhandled page fault"], []),
            ("a passed program", ["[ RUN      ] A.B", "[       OK ] A.B (1 ms)"] + ran, "Test Passed.", [],
             ["FAILED"]),
        ]
        for name, output, status, shown, hidden in cases:
            with self.subTest(name):
                log = ctest_log([("core_wine", "\n".join(output) + "\n")], status)
                result = self.run_tool("win64", files=[("LastTest.log", log)])
                # ctest reports the failure; the listing only shows it.
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                for text in shown:
                    self.assertIn(text, result.stdout)
                for text in hidden:
                    self.assertNotIn(text, result.stdout)

    def test_a_missing_log_fails(self):
        result = subprocess.run([sys.executable, TOOL, "win64", "/nonexistent/LastTest.log"], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main()
