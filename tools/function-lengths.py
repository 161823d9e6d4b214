#!/usr/bin/env python3
"""Lists the functions of C++ sources longer than a limit (default 60 lines).

A function is a brace block at namespace or class level whose opening line
looks like a definition (a parameter list before the brace).  Lambdas and
nested blocks count toward their function."""
import re, sys, pathlib

def functions(path):
    text = path.read_text(errors="replace").splitlines()
    depth, start, name, scopes = 0, None, None, []
    for i, line in enumerate(text):
        code = re.sub(r'//.*|"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'', '', line)
        for ch in code:
            if ch == '{':
                if start is None:
                    head = " ".join(text[max(0, i - 3):i + 1])
                    head = head[:head.rfind('{')] if '{' in head else head
                    is_fn = re.search(r'\)\s*(const|noexcept|override|final|->[^{;]*|\s)*$', head) and not re.search(r'\b(namespace|class|struct|enum|union)\b[^;()]*$', head)
                    if is_fn and not re.search(r'\b(if|for|while|switch|catch)\s*\(', head.split(';')[-1]):
                        m = re.findall(r'([~\w:<>]+)\s*\(', head.split(';')[-1])
                        start, name, scopes = i, (m[0] if m else '?'), [depth]
                depth += 1
            elif ch == '}':
                depth -= 1
                if start is not None and depth == scopes[0]:
                    yield name, start + 1, i - start + 1
                    start = None

def main():
    limit = 60
    args = sys.argv[1:]
    if args and args[0].startswith('--limit='):
        limit = int(args.pop(0).split('=')[1])
    count = 0
    for root in args or ['.']:
        p = pathlib.Path(root)
        files = [p] if p.is_file() else sorted(list(p.rglob('*.cpp')) + list(p.rglob('*.h')))
        for f in files:
            for name, line, n in functions(f):
                if n > limit:
                    count += 1
                    print(f"{n:5d}  {f}:{line}  {name}")
    print(f"{count} functions over {limit} lines")

main()
