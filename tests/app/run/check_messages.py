#!/usr/bin/env python3
"""Every message id the code uses must be in the catalogue, and every LogMsg call
must pass as many arguments as its text has printf conversions (a missing one
reads garbage off the stack, an extra one hides a forgotten %s).

Usage: check_messages.py [--catalogue FILE] [--source DIR]
"""
import argparse
import os
import re
import sys

LOG_CALLS = ('LogMsg', 'LogMsgError', 'LogMsgWarning', 'LogMsgOpenLine')
CONVERSION = re.compile(r'%(?:%|[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|L|z|j|t)?([diouxXeEfgGcsp]))')


def read_catalogue(path):
    with open(path, encoding='latin-1') as f:
        text = f.read()
    rows = re.findall(r'\{"(msg_\w+)", "((?:[^"\\]|\\.)*)"\}', text)
    return {k: bytes(v, 'latin-1').decode('unicode_escape') for k, v in rows}


def conversions(text):
    return [m.group(1) for m in CONVERSION.finditer(text) if m.group(1)]


def strip_comments(text):
    """Blanks out comments, keeping string literals and line numbers."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif text[i] in '"\'':
            q, j = text[i], i + 1
            while j < n and text[j] != q:
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)


def call_arguments(text, start):
    """Top-level arguments of the call whose '(' is at start; None when unbalanced."""
    depth, i, args, cur = 0, start, [], []
    while i < len(text):
        ch = text[i]
        if ch in '"\'':
            j = i + 1
            while j < len(text) and text[j] != ch:
                j += 2 if text[j] == '\\' else 1
            cur.append(text[i:j + 1])
            i = j + 1
            continue
        if ch in '([{':
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif ch in ')]}':
            depth -= 1
            if depth == 0:
                args.append(''.join(cur).strip())
                return [a for a in args if a] if args != [''] else []
        elif ch == ',' and depth == 1:
            args.append(''.join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(ch)
        i += 1
    return None


def check(catalogue, source, skip):
    problems = []
    for base, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if not d.startswith('.')]
        for name in sorted(files):
            path = os.path.join(base, name)
            if not name.endswith(('.cpp', '.h')) or os.path.abspath(path) == skip:
                continue
            with open(path, encoding='latin-1') as f:
                text = strip_comments(f.read())
            rel = os.path.relpath(path, os.path.dirname(source))
            for m in re.finditer(r'"(msg_\w+)"', text):
                if m.group(1) not in catalogue:
                    problems.append('%s:%d: %s is not in the message catalogue' %
                                    (rel, text.count('\n', 0, m.start()) + 1, m.group(1)))
            for m in re.finditer(r'\b(' + '|'.join(LOG_CALLS) + r')\s*\(', text):
                args = call_arguments(text, m.end() - 1)
                line = text.count('\n', 0, m.start()) + 1
                if args is None or not args or not re.fullmatch(r'"msg_\w+"', args[0]):
                    continue
                ident = args[0][1:-1]
                if ident not in catalogue:
                    continue
                want = len(conversions(catalogue[ident]))
                if len(args) - 1 != want:
                    problems.append('%s:%d: %s(%s) passes %d argument(s); its text "%s" takes %d' %
                                    (rel, line, m.group(1), ident, len(args) - 1, catalogue[ident], want))
    return problems


def main(argv):
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..'))
    ap = argparse.ArgumentParser()
    ap.add_argument('--catalogue', default=os.path.join(top, 'scanner', 'app', 'run', 'MessageCatalogue.cpp'))
    ap.add_argument('--source', default=os.path.join(top, 'scanner'))
    args = ap.parse_args(argv)
    catalogue = read_catalogue(args.catalogue)
    if not catalogue:
        print('%s: no catalogue rows found' % args.catalogue)
        return 1
    problems = check(catalogue, args.source, os.path.abspath(args.catalogue))
    for p in problems:
        print(p)
    if not problems:
        print('%d catalogue texts; every message id used in the code is catalogued' % len(catalogue))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
