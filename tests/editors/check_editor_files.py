#!/usr/bin/env python3
"""Checks the editor files against the scanner: the Vim syntax file and the
TextMate grammar must name exactly the keywords of the scanner's table, the
grammar must be valid JSON whose patterns compile, and Vim must load the
syntax file through its file-type detection and give every keyword, a
number and a comment a highlight group.

Usage: check_editor_files.py SOURCE_DIR
"""
import json
import os
import re
import subprocess
import sys
import tempfile

source = sys.argv[1]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


with open(os.path.join(source, "lib/front/lexer.cpp")) as f:
    scanner = re.findall(r'\{"([a-z]+)", [A-Z]+\}', f.read())
if len(scanner) < 20:
    fail(f"found only {len(scanner)} keywords in the scanner: the pattern is out of date")

# The Vim file: the words of its "syn keyword" lines.
vim_file = os.path.join(source, "editors/vim/syntax/brem.vim")
with open(vim_file) as f:
    vim_words = []
    for line in f:
        if line.startswith("syn keyword "):
            vim_words += line.split()[3:]
if sorted(vim_words) != sorted(scanner):
    fail(f"the Vim keywords differ from the scanner's: missing {sorted(set(scanner) - set(vim_words))}, "
         f"extra {sorted(set(vim_words) - set(scanner))}, twice {sorted(set(w for w in vim_words if vim_words.count(w) > 1))}")

# The TextMate grammar: valid JSON, patterns that compile, the words of its
# \b(...)\b alternations.
with open(os.path.join(source, "editors/textmate/brem.tmLanguage.json")) as f:
    try:
        grammar = json.load(f)
    except json.JSONDecodeError as e:
        grammar = None
        fail(f"the TextMate grammar is not valid JSON: {e}")
if grammar is not None:
    if grammar.get("scopeName") != "source.brem" or "brm" not in grammar.get("fileTypes", []):
        fail("the TextMate grammar does not name source.brem and the suffix brm")
    tm_words = []

    def walk(node):
        if isinstance(node, dict):
            for key in ("match", "begin", "end"):
                if key in node:
                    try:
                        re.compile(node[key])
                    except re.error as e:
                        fail(f"the TextMate pattern {node[key]!r} does not compile: {e}")
                    for group in re.findall(r"\\b\(([a-z|]+)\)\\b", node[key]):
                        tm_words.extend(group.split("|"))
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)

    walk(grammar)
    for name in (p["include"][1:] for p in grammar["patterns"]):
        if name not in grammar["repository"]:
            fail(f"the TextMate grammar includes #{name}, which it does not define")
    if sorted(tm_words) != sorted(scanner):
        fail(f"the TextMate keywords differ from the scanner's: missing {sorted(set(scanner) - set(tm_words))}, "
             f"extra {sorted(set(tm_words) - set(scanner))}")

# Vim loads the file through file-type detection and highlights every keyword.
with tempfile.TemporaryDirectory() as work:
    sample = os.path.join(work, "sample.brm")
    result = os.path.join(work, "result")
    lines = scanner + ["12.5", "// a comment", "/* a comment */"]
    with open(sample, "w") as f:
        f.write("\n".join(lines) + "\n")
    script = (
        'let r = [&filetype, get(b:, "current_syntax", "")]\n'
        f"for n in range(1, {len(lines)})\n"
        '  call add(r, synIDattr(synID(n, 1, 1), "name"))\n'
        "endfor\n"
        "call add(r, v:errmsg)\n"
        f"call writefile(r, '{result}')\n"
        "qa!\n"
    )
    with open(os.path.join(work, "check.vim"), "w") as f:
        f.write(script)
    r = subprocess.run(["vim", "-Nu", "NONE", "-i", "NONE", "-es",
                        "-c", "set rtp^=" + os.path.join(source, "editors/vim"),
                        "-c", "filetype on", "-c", "syntax on", "-c", "edit " + sample,
                        "-S", os.path.join(work, "check.vim")],
                       capture_output=True, text=True, timeout=60)
    if not os.path.exists(result):
        fail(f"vim did not run the check (status {r.returncode}): {r.stdout}{r.stderr}")
    else:
        with open(result) as f:
            got = f.read().split("\n")
        if got[0:2] != ["brem", "brem"]:
            fail(f"vim did not detect and load brem: filetype {got[0]!r}, syntax {got[1]!r}")
        groups = got[2:2 + len(lines)]
        for word, group in zip(lines, groups):
            want = "bremNumber" if word == "12.5" else "bremComment" if word.startswith(("//", "/*")) else None
            if not group.startswith("brem") or (want and group != want):
                fail(f"vim gives {word!r} the group {group!r}")
        if got[2 + len(lines)]:
            fail(f"vim reported an error: {got[2 + len(lines)]}")

if failures:
    sys.exit(1)
print(f"ok: {len(scanner)} keywords")
