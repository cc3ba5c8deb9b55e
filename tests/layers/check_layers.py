#!/usr/bin/env python3
"""The scanner's libraries stack as core <- detect <- swscan <- app: a file may
include its own layer's headers and those below, never one above. The driver
includes none of them.

Usage: check_layers.py [--source DIR]   (DIR holds scanner/ and driver/)
"""
import argparse
import os
import re
import sys

LAYERS = ['core', 'detect', 'swscan', 'app']
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)


def allowed(layer):
    if layer == 'driver':
        return set()
    return set(LAYERS[:LAYERS.index(layer) + 1])


def check(source):
    problems = []
    roots = [(layer, os.path.join(source, 'scanner', layer)) for layer in LAYERS]
    roots.append(('driver', os.path.join(source, 'driver')))
    for layer, root in roots:
        ok = allowed(layer)
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                if not name.endswith(('.c', '.cpp', '.h')):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding='latin-1') as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1).split('/')[0]
                    if target in LAYERS and target not in ok:
                        line = text.count('\n', 0, m.start()) + 1
                        problems.append('%s:%d: %s includes %s' % (os.path.relpath(path, source), line, layer, m.group(1)))
    return problems


def main(argv):
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    ap = argparse.ArgumentParser()
    ap.add_argument('--source', default=top)
    args = ap.parse_args(argv)
    problems = check(args.source)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
