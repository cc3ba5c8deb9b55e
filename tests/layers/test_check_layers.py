#!/usr/bin/env python3
"""The layer checker finds an upward include and passes a clean tree."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


class CheckLayers(unittest.TestCase):
    def tree(self, files):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        for rel, text in files.items():
            write(d.name, rel, text)
        return check_layers.check(d.name)

    def test_downward_and_own_includes_pass(self):
        self.assertEqual(self.tree({
            'scanner/app/run/A.cpp': '#include "core/X.h"\n#include "swscan/Y.h"\n#include "app/config/Z.h"\n',
            'scanner/swscan/B.cpp': '#include "detect/D.h"\n#include <wx/string.h>\n',
            'scanner/detect/cpu/win/C.cpp': '#include "core/X.h"\n',
        }), [])

    def test_upward_includes_are_found(self):
        cases = [
            ('scanner/core/A.cpp', '#include "detect/D.h"\n'),
            ('scanner/detect/firmware/A.h', '#include "swscan/S.h"\n'),
            ('scanner/swscan/win/A.cpp', '\n  # include "app/scanfile/ScanMachine.h"\n'),
            ('driver/Driver.c', '#include "core/X.h"\n'),
        ]
        for rel, text in cases:
            with self.subTest(rel=rel):
                problems = self.tree({rel: text})
                self.assertEqual(len(problems), 1)
                self.assertIn(rel, problems[0])

    def test_this_tree_is_clean(self):
        self.assertEqual(check_layers.check(os.path.join(os.path.dirname(__file__), '..', '..')), [])


if __name__ == '__main__':
    unittest.main()
