#!/usr/bin/env python3
"""The definitions checker must reject the faults it exists for, and pass the real file."""
import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_definitions as cd  # noqa: E402

GOOD = (
    '2,"1"\r\n'
    '13,C00001,0,"enumBool","Yes/No",0="No"|1="Yes"\r\n'
    '4,1000,FFFFFFFF,"hwTop","Top, with a comma",0\r\n'
    '4,1001,1000,"hwItems","Items",1\r\n'
    '5,1002,1001,"hwItemName","Name",0,"string"\r\n'
    '6,1003,1001,"hwItemOn","On",0,$C00001\r\n'
    '7,1004,1001,"hwItemBits","Bits",0,0="A"|\\\r\n'
    '5="&quot;B&quot;"\r\n'
    '\r\n'
    '5,1005,1000,"hwCount","Count",0,"int"\r\n'
    '10,1006,1000,"hwItemCount","Item count","%c",1001\r\n'
    '8,1007,1001,"hwItemText","Text",1002|1003,"%1 (%2)"\r\n'
    '11,1008,1001,"hwItemFirst","First",1,1002|1003,"0"\r\n'
)


class CheckerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.tmp.name, 'scanner')
        os.makedirs(self.src)

    def tearDown(self):
        self.tmp.cleanup()

    def run_checker(self, defs_text, code=''):
        defs = os.path.join(self.tmp.name, 'defs.txt')
        with open(defs, 'w', newline='') as f:
            f.write(defs_text)
        with open(os.path.join(self.src, 'x.cpp'), 'w') as f:
            f.write(code)
        out = io.StringIO()
        with redirect_stdout(out):
            rc = cd.main(['--defs', defs, '--source', self.src])
        return rc, out.getvalue()

    def test_good_file_and_matching_code_pass(self):
        code = ('void f(CHwRoot& r) {\n'
                '  r.AddString(0x1002, nullptr, "x");  // hwItemName\n'
                '  r.AddEnum(0x1003, nullptr, 1);\n'
                '  r.AddBitmap(0x1004, nullptr, 3);\n'
                '  const int32_t kCount = 0x1005;\n'
                '  r.AddInt(kCount, nullptr, 7);\n'
                '  Lookup("hwItemText", 0xC00001);\n'
                '  static constexpr int32_t kBitCount = 2;\n'
                '  static constexpr int32_t kBitNamesList = 0xC00001;\n'
                '}\n')
        rc, out = self.run_checker(GOOD, code)
        self.assertEqual(rc, 0, out)
        self.assertIn('definitions 9', out)

    def test_file_faults(self):
        cases = [
            ('duplicate id', GOOD + '5,1002,1001,"hwOther","Other",0,"string"\r\n', 'duplicate definition id 1002'),
            ('duplicate name', GOOD + '5,1009,1001,"hwItemName","Again",0,"string"\r\n', 'duplicate name hwItemName'),
            ('missing parent', GOOD + '5,1009,1010,"hwOrphan","Orphan",0,"string"\r\n', 'parent 1010'),
            ('parent not a shell', GOOD + '5,1009,1002,"hwUnder","Under",0,"string"\r\n', 'is not a shell'),
            ('unknown list', GOOD + '6,1009,1001,"hwE","E",0,$C00099\r\n', 'list reference $C00099'),
            ('unknown type', GOOD + '5,1009,1001,"hwT","T",0,"text"\r\n', "unknown data type"),
            ('descending values', GOOD + '6,1009,1001,"hwE","E",0,1="a"|0="b"\r\n', 'not strictly ascending'),
            ('unknown component', GOOD + '8,1009,1001,"hwG","G",1002|1077,"%1 %2"\r\n', 'component 1077'),
            ('summary of a non-repeating shell', GOOD + '10,1009,1000,"hwS","S","%c",1000\r\n', 'counted group 1000'),
            ('bad kind', GOOD + '3,1009,1000,"hwK","K"\r\n', 'unknown kind'),
            ('dangling continuation', GOOD + '5,1009,1001,"hwLast","Last",0,\\\r\n', 'ends inside a continued line'),
        ]
        for label, text, expected in cases:
            with self.subTest(label):
                rc, out = self.run_checker(text)
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)

    def test_code_faults(self):
        cases = [
            ('undefined name', 'auto n = "hwNoSuchThing";\n', 'hwNoSuchThing is not defined'),
            ('undefined name in a message', 'LogDebug("%s: hwNoSuchThing missing", f);\n', 'hwNoSuchThing is not'),
            ('id of another name', 'const int32_t hwItemName = 0x1003;\n', 'hwItemName is 1002'),
            ('store under unknown id', 'r.AddString(0x1077, nullptr, "x");\n', 'which the definitions file does not'),
            ('wrong store call', 'r.AddInt(0x1002, nullptr, 1);\n', 'AddInt does not fit hwItemName'),
            ('store into a shell', 'r.AddString(0x1001, nullptr, "x");\n', 'not a data item'),
            ('store through a constant', 'const int32_t kOn = 0x1003;\nr.AddString(kOn, nullptr, "x");\n',
             'AddString does not fit hwItemOn'),
            ('unknown list', 'GetEnumValueText(0xC00019, 1);\n', 'list C00019 is not'),
            ('flag set smaller than its list', 'static constexpr int32_t kBitCount = 1;\n'
             'static constexpr int32_t kBitNamesList = 0xC00001;\n', 'names values 1 that a set of 1 bits'),
        ]
        for label, code, expected in cases:
            with self.subTest(label):
                rc, out = self.run_checker(GOOD, code)
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)

    def test_names_in_comments_and_plain_variables_are_not_checked(self):
        rc, out = self.run_checker(GOOD, '// hwOnlyInProse is mentioned here\n/* and hwThisToo */ int x;\n'
                                         'int hwIndex = 0;\n')
        self.assertEqual(rc, 0, out)

    def test_reader_rules(self):
        problems = cd.Problems()
        path = os.path.join(self.tmp.name, 'defs.txt')
        with open(path, 'w', newline='') as f:
            f.write(GOOD)
        d = cd.load(path, problems)
        self.assertEqual(problems.items, [])
        self.assertEqual(d.defs[0x1000]['caption'], 'Top, with a comma')
        self.assertEqual(d.lists[0x1004]['entries'], [(0, 'A'), (5, '"B"')])
        self.assertEqual(d.defs[0x1003]['type'], 6)
        self.assertEqual(d.defs[0x1004]['type'], 8)
        self.assertEqual(cd.index_depth(d, 0x1002), 1)
        self.assertEqual([cd.c_number(x) for x in ('-1', '0x1407', '00', '010', 'x')], [-1, 0x1407, 0, 8, None])


class ShippedFileTest(unittest.TestCase):
    def test_shipped_file_is_consistent(self):
        out = io.StringIO()
        with redirect_stdout(out):
            rc = cd.main([])
        self.assertEqual(rc, 0, out.getvalue())


if __name__ == '__main__':
    unittest.main()
