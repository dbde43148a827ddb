#!/usr/bin/env python3
"""Compiles and runs every brem program of the language guide and compares
what it does with what the guide shows; checks that the guide names every
message of the semantic checks and every keyword of the scanner, and that
the limits it states are those of the compiler.

Usage: check_language_guide.py BREMC GUIDE.md SOURCE_DIR

In the guide, a program is a fenced block with the info string
"brem example=NAME [status=N]" (compiled and run) or "brem error=NAME"
(refused); it is followed by an optional "input" block and then by an
"output" block (standard output) or a "diagnostic" block (bremc's standard
error). Other blocks must be marked text, ebnf or sh.
"""
import os
import re
import subprocess
import sys
import tempfile

KNOWN = {"brem", "input", "output", "diagnostic", "text", "ebnf", "sh"}
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def blocks(text):
    """The fenced blocks of the guide: (line number, info string, content)."""
    found = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(.*)$", lines[i])
        if not m:
            i += 1
            continue
        info, start = m.group(1).strip(), i + 1
        j = start
        while j < len(lines) and lines[j] != "```":
            j += 1
        if j == len(lines):
            fail(f"line {i + 1}: a code block is not closed")
            break
        found.append((i + 1, info, "\n".join(lines[start:j])))
        i = j + 1
    return found


def as_text(content):
    """The bytes a block shows: its lines, each ending in a line feed."""
    return content + "\n" if content else ""


def programs(found):
    """The programs with what follows them: a list of dictionaries."""
    result = []
    i = 0
    while i < len(found):
        line, info, content = found[i]
        kind = info.split()[0] if info else ""
        if kind not in KNOWN:
            fail(f"line {line}: a code block without a known kind ({info!r})")
        if kind in ("input", "output", "diagnostic"):
            fail(f"line {line}: a {kind} block that follows no program")
        if kind != "brem":
            i += 1
            continue
        fields = dict(w.split("=", 1) for w in info.split()[1:] if "=" in w)
        prog = {"line": line, "source": content + "\n", "status": int(fields.get("status", "0"))}
        if "example" in fields:
            prog["name"], prog["kind"] = fields["example"], "example"
        elif "error" in fields:
            prog["name"], prog["kind"] = fields["error"], "error"
        else:
            fail(f"line {line}: a brem block that is neither example= nor error=")
            i += 1
            continue
        i += 1
        if i < len(found) and found[i][1] == "input":
            prog["input"] = as_text(found[i][2])
            i += 1
        want = "output" if prog["kind"] == "example" else "diagnostic"
        if i < len(found) and found[i][1] == want:
            prog["expected"] = as_text(found[i][2])
            i += 1
        else:
            fail(f"line {line}: {prog['name']} has no {want} block after it")
            continue
        result.append(prog)
    return result


def check_program(bremc, prog, work):
    name = prog["name"]
    folder = os.path.join(work, name)
    os.mkdir(folder)
    with open(os.path.join(folder, name + ".brm"), "w") as f:
        f.write(prog["source"])
    where = f"{name} (line {prog['line']})"
    if prog["kind"] == "error":
        r = subprocess.run([bremc, name + ".brm"], cwd=folder, capture_output=True, text=True)
        if r.returncode != 1:
            fail(f"{where}: bremc exit status {r.returncode}, expected 1")
        if r.stderr != prog["expected"]:
            fail(f"{where}: the diagnostic differs.\nshown:\n{prog['expected']}bremc:\n{r.stderr}")
        if sorted(os.listdir(folder)) != [name + ".brm"]:
            fail(f"{where}: bremc left files: {os.listdir(folder)}")
        return
    r = subprocess.run([bremc, "-o", name, name + ".brm"], cwd=folder, capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"{where}: does not compile:\n{r.stderr}")
        return
    run = subprocess.run([os.path.join(folder, name)], input=prog.get("input", ""), capture_output=True,
                         text=True, timeout=60)
    if run.stdout != prog["expected"]:
        fail(f"{where}: the output differs.\nshown:\n{prog['expected']}program:\n{run.stdout}")
    if run.returncode != prog["status"]:
        fail(f"{where}: exit status {run.returncode}, the guide says {prog['status']}")
    if run.stderr:
        fail(f"{where}: wrote to standard error: {run.stderr}")


def check_messages(guide, source_dir):
    """Every message of the semantic checks is named in the guide."""
    with open(os.path.join(source_dir, "lib/semant/semant.cpp")) as f:
        code = f.read()
    messages = set(re.findall(r'"([A-Z][^"\\]*!)"', code)) | {"Cannot Init"}
    if len(messages) < 40:
        fail(f"found only {len(messages)} messages in semant.cpp: the pattern is out of date")
    flat = re.sub(r"\s+", " ", guide)
    for m in sorted(messages):
        if "`" + m + "`" not in flat:
            fail(f"the guide does not name the message {m!r}")
    for m in ("illegal input", "syntax error", "memory exhausted"):
        if m not in guide:
            fail(f"the guide does not name the message {m!r}")


def check_keywords(guide, source_dir):
    """The keywords the guide lists are those of the scanner's table."""
    with open(os.path.join(source_dir, "lib/front/lexer.cpp")) as f:
        scanner = re.findall(r'\{"([a-z]+)", [A-Z]+\}', f.read())
    m = re.search(r"The (\d+) keywords are reserved[^:]*:(.*?)\.\n", guide, re.S)
    if not m:
        fail("the guide has no list of keywords")
        return
    listed = re.findall(r"`([a-z]+)`", m.group(2))
    if listed != scanner or int(m.group(1)) != len(scanner):
        fail(f"the guide lists the keywords {listed}, the scanner has {scanner}")


def check_limits(bremc, work):
    """The limits of the Limits section: n passes, n + 1 is memory exhausted."""
    shapes = {
        "statements": (9988, lambda n: "public int main() {\n  int x;\n" + "x = 1;\n" * n + "}\n"),
        "parentheses": (9988, lambda n: "public int main() {\n  return " + "(" * n + "1" + ")" * n + ";\n}\n"),
        "blocks": (9989, lambda n: "public int main() {\n" + "{" * n + "}" * n + "\n  return 0;\n}\n"),
        "ifs": (2496, lambda n: "public int main() {\n" + "if (1) " * n + "putnum(1);\n  return 0;\n}\n"),
    }
    path = os.path.join(work, "limit.brm")
    for what, (n, make) in shapes.items():
        for count, ok in ((n, True), (n + 1, False)):
            with open(path, "w") as f:
                f.write(make(count))
            r = subprocess.run([bremc, "-fsyntax-only", path], capture_output=True, text=True)
            if ok and r.returncode != 0:
                fail(f"{count} {what} should compile: {r.stderr[:300]}")
            if not ok and (r.returncode != 1 or "error: memory exhausted" not in r.stderr):
                fail(f"{count} {what} should be memory exhausted: {r.stderr[:300]}")


def main():
    bremc, guide_path, source_dir = sys.argv[1:4]
    with open(guide_path) as f:
        guide = f.read()
    progs = programs(blocks(guide))
    names = [p["name"] for p in progs]
    for n in sorted(set(x for x in names if names.count(x) > 1)):
        fail(f"two programs are named {n}")
    if len(progs) < 50:
        fail(f"only {len(progs)} programs found: the markers are not being read")
    with tempfile.TemporaryDirectory() as work:
        for prog in progs:
            if names.count(prog["name"]) == 1:
                check_program(bremc, prog, work)
        check_limits(bremc, work)
    check_messages(guide, source_dir)
    check_keywords(guide, source_dir)
    print(f"{len(progs)} programs checked")
    if failures:
        sys.exit(1)
    print("ok")


main()
