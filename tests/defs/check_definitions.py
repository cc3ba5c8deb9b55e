#!/usr/bin/env python3
"""Consistency check of the hardware definitions file against itself and the code.

The file decides what every scan holds: a value stored under an id the file does
not define is dropped without a word, so a typo in an id or a missing definition
only shows as a hole in the scan file.  This check catches those at build time.

Usage: check_definitions.py [--defs FILE] [--source DIR]
Exit status 0 when everything is consistent, 1 with one line per problem otherwise.
"""
import argparse
import os
import re
import sys

MAX_LOGICAL_LINE = 40959
KIND_NAMES = {2: 'version', 4: 'shell', 5: 'attribute', 6: 'enumeration', 7: 'bitmap', 8: 'group',
              9: 'category', 10: 'summary', 11: 'sequence', 13: 'list'}
TYPE_CODES = {'string': 1, 'hex': 2, 'int': 3, 'float': 4, 'date': 5, 'datetime': 9}
DERIVED_KINDS = (8, 9, 10, 11)
TOP_LEVEL = (0, 0xFFFFFFFF)


class Problems:
    def __init__(self):
        self.items = []

    def add(self, where, text):
        self.items.append('%s: %s' % (where, text))


def split_fields(text, sep=','):
    """Splits at sep outside double quotes; the quotes stay part of the field."""
    fields, cur, quoted = [], [], False
    for ch in text:
        if ch == '"':
            quoted = not quoted
        if ch == sep and not quoted:
            fields.append(''.join(cur))
            cur = []
        else:
            cur.append(ch)
    fields.append(''.join(cur))
    return fields


def c_number(text):
    """strtol with base 0: decimal, 0x hexadecimal, leading-0 octal; None when not a number."""
    t = text.strip()
    m = re.fullmatch(r'([+-]?)(0[xX][0-9A-Fa-f]+|0[0-7]*|[1-9][0-9]*)', t)
    if not m:
        return None
    body = m.group(2)
    if body[:2] in ('0x', '0X'):
        v = int(body, 16)
    elif body.startswith('0'):
        v = int(body, 8)
    else:
        v = int(body)
    return -v if m.group(1) == '-' else v


def hex_field(text):
    t = text.strip()
    if not re.fullmatch(r'[0-9A-Fa-f]+', t):
        return None
    return int(t, 16)


def quoted_field(text):
    t = text.strip()
    if len(t) < 2 or t[0] != '"' or t[-1] != '"':
        return None
    return t[1:-1].replace('&quot;', '"')


def logical_lines(raw, problems, path):
    """Joins continued physical lines the way the reader does; yields (line number, text)."""
    pending, start = None, 0
    for no, phys in enumerate(raw.splitlines(), 1):
        if phys == '':
            if pending is not None:
                yield start, pending
                pending = None
            continue
        if pending is None:
            start = no
        if phys.endswith('\\'):
            pending = (pending or '') + phys[:-1]
            continue
        yield start, (pending or '') + phys
        pending = None
    if pending is not None:
        problems.add('%s:%d' % (path, start), 'file ends inside a continued line; the reader drops it')


def parse_entries(text, where, problems):
    """Inline list or kind-13 entries: value=\"text\" separated by |. Returns [(value, text)] or None."""
    entries = []
    for part in split_fields(text, '|'):
        if '=' not in part:
            problems.add(where, 'list entry without "=": %r' % part)
            return None
        value_text, _, label = part.partition('=')
        value = c_number(value_text)
        label_text = quoted_field(label)
        if value is None or label_text is None:
            problems.add(where, 'malformed list entry %r' % part)
            return None
        entries.append((value, label_text))
    values = [v for v, _ in entries]
    if any(b <= a for a, b in zip(values, values[1:])):
        problems.add(where, 'list values are not strictly ascending')
    return entries


class Definitions:
    def __init__(self):
        self.version = None
        self.defs = {}       # id -> dict(kind, parent, name, caption, type, list, ...)
        self.lists = {}      # id -> dict(name, entries)
        self.order = []      # ids in file order


def load(path, problems):
    d = Definitions()
    try:
        with open(path, 'rb') as f:
            raw_bytes = f.read()
    except OSError as e:
        problems.add(path, 'cannot read: %s' % e)
        return d
    try:
        raw = raw_bytes.decode('ascii')
    except UnicodeDecodeError as e:
        problems.add(path, 'not plain ASCII (%s)' % e)
        raw = raw_bytes.decode('latin-1')
    seen_names = {}
    for no, line in logical_lines(raw, problems, path):
        where = '%s:%d' % (path, no)
        if len(line) > MAX_LOGICAL_LINE:
            problems.add(where, 'logical line longer than %d characters' % MAX_LOGICAL_LINE)
        f = split_fields(line)
        kind = c_number(f[0])
        if kind not in KIND_NAMES:
            problems.add(where, 'unknown kind %r; the reader stops here' % f[0])
            break
        if kind == 2:
            d.version = quoted_field(f[1]) if len(f) > 1 else None
            if d.version is None:
                problems.add(where, 'version line without a quoted version')
            continue
        if len(f) < 6:
            problems.add(where, 'too few fields for kind %d' % kind)
            continue
        ident, parent = hex_field(f[1]), hex_field(f[2])
        name, caption = quoted_field(f[3]), quoted_field(f[4])
        if ident is None or parent is None or name is None or caption is None:
            problems.add(where, 'malformed id, parent, name or caption')
            continue
        rest = f[5:]
        if kind == 13:
            if ident in d.lists:
                problems.add(where, 'duplicate list id %X' % ident)
            if ident < 0xC00000:
                problems.add(where, 'list id %X below C00000' % ident)
            entries = parse_entries(','.join(rest), where, problems)
            d.lists[ident] = dict(name=name, caption=caption, entries=entries or [], line=no)
            key = ('list', name)
        else:
            if ident in d.defs:
                problems.add(where, 'duplicate definition id %X' % ident)
            if ident >= 0x9FF000:
                problems.add(where, 'definition id %X collides with the name range of the text store' % ident)
            entry = dict(kind=kind, parent=parent, name=name, caption=caption, line=no)
            if parent not in TOP_LEVEL:
                if parent not in d.defs:
                    problems.add(where, '%s: parent %X is not defined before it' % (name, parent))
                elif d.defs[parent]['kind'] != 4:
                    problems.add(where, '%s: parent %X is not a shell' % (name, parent))
            if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', name):
                problems.add(where, 'name %r is not a valid element name' % name)
            parse_own_fields(d, entry, kind, ident, rest, where, problems)
            d.defs[ident] = entry
            d.order.append(ident)
            key = ('def', name)
        if key in seen_names:
            problems.add(where, 'duplicate name %s (first on line %d)' % (name, seen_names[key]))
        else:
            seen_names[key] = no
    if d.version is None:
        problems.add(path, 'no version line')
    return d


def parse_own_fields(d, entry, kind, ident, rest, where, problems):
    name = entry['name']
    if kind == 4:
        entry['repeating'] = rest[0].startswith('1')
        entry['type'] = 0
    elif kind == 5:
        type_name = quoted_field(rest[1]) if len(rest) > 1 else None
        if type_name not in TYPE_CODES:
            problems.add(where, '%s: unknown data type %r' % (name, rest[1] if len(rest) > 1 else None))
        entry['type'] = TYPE_CODES.get(type_name, 0)
    elif kind in (6, 7):
        field = ','.join(rest[1:]).strip()
        if field.startswith('$'):
            list_id = hex_field(field[1:])
            if list_id not in d.lists:
                problems.add(where, '%s: list reference %s is not a list defined before it' % (name, field))
            entry['list'] = list_id
            entry['type'] = 6
        else:
            entries = parse_entries(field, where, problems)
            d.lists.setdefault(ident, dict(name=name, caption=entry['caption'], entries=entries or [],
                                           line=entry['line'], inline=True))
            entry['list'] = ident
            entry['type'] = 6 if kind == 6 else 8
            if kind == 7 and entries and any(v < 0 or v > 63 for v, _ in entries):
                problems.add(where, '%s: bit numbers must lie in 0..63' % name)
    elif kind in (8, 9):
        entry['components'] = read_ids(rest[0], where, problems)
        if kind == 8 and (len(rest) < 2 or quoted_field(','.join(rest[1:])) is None):
            problems.add(where, '%s: group without a quoted format' % name)
        entry['type'] = 1
    elif kind == 10:
        counted = hex_field(rest[-1]) if len(rest) >= 2 else None
        entry['components'] = [counted] if counted is not None else []
        if counted is None:
            problems.add(where, '%s: summary without a counted group' % name)
        elif counted not in d.defs or not d.defs[counted].get('repeating'):
            problems.add(where, '%s: counted group %X is not a repeating shell defined before it' % (name, counted))
        entry['type'] = 3
    elif kind == 11:
        if len(rest) < 3 or c_number(rest[0]) is None or quoted_field(','.join(rest[2:])) is None:
            problems.add(where, '%s: sequence needs minimum length, components and excluded texts' % name)
            entry['components'] = []
        else:
            entry['components'] = read_ids(rest[1], where, problems)
        entry['type'] = 0
    if kind in (8, 9, 11):
        for c in entry['components']:
            if c not in d.defs:
                problems.add(where, '%s: component %X is not defined before it' % (name, c))


def read_ids(text, where, problems):
    ids = []
    for part in text.split('|'):
        v = hex_field(part)
        if v is None:
            problems.add(where, 'malformed component id %r' % part)
        else:
            ids.append(v)
    return ids


def index_depth(d, ident):
    depth, p = 0, d.defs[ident]['parent']
    while p in d.defs:
        if d.defs[p].get('repeating'):
            depth += 1
        p = d.defs[p]['parent']
    return depth + (1 if d.defs[ident].get('repeating') else 0)


# ---------------------------------------------------------------------------------------------
# The code side

# Store calls that carry a definition id first, with the data types each one accepts.
STORE_CALLS = {
    'AddString': {1}, 'SetString': {1}, 'AddInt': {2, 3}, 'AddFloat': {4}, 'AddDate': {5, 9},
    'AddEnum': {6}, 'AddBitmap': {8, 6},
}
ID_LITERAL = r'0x1[0-9A-Fa-f]{3}'
NAME = r'(?:hw|enum)[A-Z][A-Za-z0-9_]*'
LIST_ID = re.compile(r'\b0x[cC]00[0-9A-Fa-f]{3}\b')


def source_files(root):
    for base, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if not x.startswith('.')]
        for f in sorted(files):
            if f.endswith(('.cpp', '.h')):
                yield os.path.join(base, f)


def strip_line_comment(line):
    # Names in comments are prose; only code and string literals count.
    out, quoted, i = [], False, 0
    while i < len(line):
        ch = line[i]
        if ch == '"' and (i == 0 or line[i - 1] != '\\'):
            quoted = not quoted
        if not quoted and line.startswith('//', i):
            break
        out.append(ch)
        i += 1
    return ''.join(out)


def check_code(d, root, problems):
    by_name = {v['name']: k for k, v in d.defs.items()}
    list_names = {v['name']: k for k, v in d.lists.items() if not v.get('inline')}
    constants = {}   # identifier -> id, from "kHwX = 0x1234" style declarations
    uses = []
    for path in source_files(root):
        rel = os.path.relpath(path, os.path.dirname(root))
        in_block = False
        with open(path, encoding='latin-1') as f:
            text_lines = f.read().splitlines()
        for no, raw in enumerate(text_lines, 1):
            line = raw
            if in_block:
                if '*/' not in line:
                    continue
                line = line.split('*/', 1)[1]
                in_block = False
            while '/*' in line:
                head, _, tail = line.partition('/*')
                if '*/' in tail:
                    line = head + tail.split('*/', 1)[1]
                else:
                    line, in_block = head, True
            line = strip_line_comment(line)
            uses.append(('%s:%d' % (rel, no), line))
            for m in re.finditer(r'\b([A-Za-z_]\w*)\s*(?:=|\{)\s*(' + ID_LITERAL + r')\b', line):
                constants[m.group(1)] = int(m.group(2), 16)
    check_flag_sets(d, uses, problems)
    for where, line in uses:
        # Definition names travel as texts (lookups by name, messages); a bare identifier
        # that happens to start with "hw" is a variable and is only checked next to an id.
        literals = ' '.join(re.findall(r'"((?:[^"\\]|\\.)*)"', line))
        for m in re.finditer(r'\b(' + NAME + r')\b', literals):
            n = m.group(1)
            if n not in by_name and n not in list_names:
                problems.add(where, '%s is not defined in the definitions file' % n)
        # A name and an id side by side (a table row, a named constant) must agree.
        for m in re.finditer(r'\b(' + NAME + r')\b\W{1,8}(' + ID_LITERAL + r')\b|\b(' + ID_LITERAL +
                             r')\b\W{1,8}(' + NAME + r')\b', line):
            n = m.group(1) or m.group(4)
            v = int(m.group(2) or m.group(3), 16)
            if n in by_name and by_name[n] != v:
                problems.add(where, '%s is %X in the definitions file, not %X' % (n, by_name[n], v))
        for m in LIST_ID.finditer(line):
            v = int(m.group(0), 16)
            if v not in d.lists or d.lists[v].get('inline'):
                problems.add(where, 'enumeration list %X is not in the definitions file' % v)
        for m in re.finditer(r'\b(' + '|'.join(STORE_CALLS) + r')\s*\(\s*(' + ID_LITERAL + r'|[A-Za-z_]\w*)\b',
                             line):
            call, arg = m.group(1), m.group(2)
            if arg.startswith('0x'):
                ident = int(arg, 16)
            elif arg in constants:
                ident = constants[arg]
            else:
                continue
            target = d.defs.get(ident)
            if target is None:
                problems.add(where, '%s stores under %X, which the definitions file does not define' % (call, ident))
            elif target['kind'] not in (5, 6, 7):
                problems.add(where, '%s stores under %s (%X), which is not a data item' %
                             (call, target['name'], ident))
            elif target['type'] not in STORE_CALLS[call]:
                problems.add(where, '%s does not fit %s (%X), whose data type is %d' %
                             (call, target['name'], ident, target['type']))
    return len(uses)


def check_flag_sets(d, uses, problems):
    """A flag-set class names its bits by a list: every value of that list must be a bit of the set."""
    per_file = {}
    for where, line in uses:
        path = where.rsplit(':', 1)[0]
        for key in ('kBitCount', 'kBitNamesList'):
            m = re.search(r'\b' + key + r'\s*=\s*(0x[0-9A-Fa-f]+|\d+)', line)
            if m:
                per_file.setdefault(path, {})[key] = (int(m.group(1), 0), where)
    for path, found in sorted(per_file.items()):
        if 'kBitCount' not in found or 'kBitNamesList' not in found:
            continue
        bits, _ = found['kBitCount']
        list_id, where = found['kBitNamesList']
        lst = d.lists.get(list_id)
        if lst is None:
            continue  # reported as an unknown list
        outside = [v for v, _ in lst['entries'] if v < 0 or v >= bits]
        if outside:
            problems.add(where, 'list %X names values %s that a set of %d bits does not have' %
                         (list_id, ', '.join(map(str, outside)), bits))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.normpath(os.path.join(here, '..', '..'))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--defs', default=os.path.join(top, 'scanner', 'core', 'data', 'vscandef.txt'))
    ap.add_argument('--source', default=os.path.join(top, 'scanner'))
    ap.add_argument('--summary', action='store_true', help='print counts by kind')
    args = ap.parse_args(argv)
    problems = Problems()
    d = load(args.defs, problems)
    for ident, e in d.defs.items():
        if e['kind'] == 5 and index_depth(d, ident) > 3:
            problems.add('%s:%d' % (args.defs, e['line']), '%s is nested deeper than the store indexes' % e['name'])
    lines = check_code(d, args.source, problems) if os.path.isdir(args.source) else 0
    if args.summary or not problems.items:
        kinds = {}
        for e in d.defs.values():
            kinds[KIND_NAMES[e['kind']]] = kinds.get(KIND_NAMES[e['kind']], 0) + 1
        print('definitions %d (%s), lists %d, version %s; %d code lines checked' % (
            len(d.defs), ', '.join('%s %d' % kv for kv in sorted(kinds.items())),
            sum(1 for v in d.lists.values() if not v.get('inline')), d.version, lines))
    for p in problems.items:
        print(p)
    return 1 if problems.items else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
