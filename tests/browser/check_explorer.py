#!/usr/bin/env python3
"""The explorer page in a real browser (headless Chromium). For every
example, every golden program and every faulty program of the driver tests,
bremc --explore makes the page and bremc --save-temps the stage files; the
page, opened with #selftest, shows each pane and each function in turn and
reports what it showed. Checked: no script error, no console error and no
request for anything outside the page; every stage pane that ran holds
exactly that stage's file (the four sections of B.4.stm together hold it
all) and the stages that did not run are offered as such; the function
picker offers the module's functions, and for each one the B.7.ssa pane
holds exactly its define ... }, the B.5.ins pane its own part, the syntax
tree its method, and three SVG graphs are drawn, a click on a block finding
it in the listing; on a program with an error, the diagnostic stands under
its source line. A page of a program whose comments hold "</script>" and
"<!--" opens whole, a generated program of a few thousand lines as well,
and a screenshot is written for a person to look at.

Usage: check_explorer.py SOURCE_DIR BIN_DIR OUT_DIR [GROUP]
GROUP: examples, golden, errors or special (default: all)."""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import cdp

src_dir, bin_dir, out_dir = (os.path.abspath(a) for a in sys.argv[1:4])
group = sys.argv[4] if len(sys.argv) > 4 else "all"
bremc = os.path.join(bin_dir, "bremc")
failures = []


def fail(label, message):
    failures.append("%s: %s" % (label, message))


def stage_files(work, program):
    """Runs bremc --save-temps; returns (exit status, stderr, {suffix: text})."""
    shutil.copy(program, os.path.join(work, "prog.brm"))
    run = subprocess.run([bremc, "-S", "--save-temps", "prog.brm", "-o", "prog.ll"], cwd=work,
                         stdin=subprocess.DEVNULL, capture_output=True)
    texts = {}
    for suffix in (".1.src", ".2.ast", ".3.irp", ".4.stm", ".5.ins", ".7.ssa"):
        path = os.path.join(work, "prog" + suffix)
        if os.path.exists(path):
            with open(path, "rb") as f:
                texts[suffix] = f.read().decode("utf-8", errors="replace")
    return run.returncode, run.stderr.decode(errors="replace"), texts


def module_functions(ssa):
    """The functions of a module: name -> its text from define to the blank line after }."""
    parts = {}
    for m in re.finditer(r"^define [^\n]*@([^(\s]+)\([^\n]*\n.*?^\}\n\n?", ssa, re.S | re.M):
        parts[m.group(1)] = m.group(0)
    return parts


def check_page(browser, program, label):
    with tempfile.TemporaryDirectory() as work:
        status, stderr, texts = stage_files(work, program)
        page = os.path.join(work, "page.html")
        made = subprocess.run([bremc, "--explore", os.path.join(work, "prog.brm"), "-o", page],
                              stdin=subprocess.DEVNULL, capture_output=True)
        if made.returncode != 0 or not os.path.exists(page):
            fail(label, "bremc --explore failed: " + made.stderr.decode(errors="replace")[:300])
            return None
        url = "file://" + page + "#selftest"
        browser.open(url)
        seen = json.loads(browser.evaluate("window.bremSelfTest"))
        for p in browser.problems(url) + seen["errors"]:
            fail(label, p)
        with open(os.path.join(work, "prog.brm"), "rb") as f:
            source = f.read().decode("utf-8", errors="replace")
        shown = seen["source"]
        # The pane shows \r\n as a line end, a lone \r and a NUL as their pictures.
        expected = source.replace("\r\n", "\n").replace("\r", "\u240d").replace("\0", "\u2400")
        if shown.rstrip("\n") != expected.rstrip("\n"):
            fail(label, "the source pane does not hold the source")

        stages = seen["stages"]
        single = {"src": ".1.src", "irp": ".3.irp", "ins": ".5.ins", "ssa": ".7.ssa"}
        for key, suffix in single.items():
            if suffix not in texts:
                if stages.get(key) is not None:
                    fail(label, "pane %s is offered, but %s was not written" % (key, suffix))
            elif stages.get(key) != texts[suffix]:
                fail(label, "pane %s does not hold %s" % (key, suffix))
        if ".4.stm" in texts:
            sections = [stages.get("stm%d" % k) for k in range(4)]
            heads = ["------Original IR Tree------", "------Linearized IR Tree------",
                     "------Basic Blocks------", "------Canonical IR Tree------"]
            if any(not isinstance(s, str) for s in sections):
                fail(label, "a section pane of B.4.stm is missing")
            elif sorted("".join(sections).splitlines()) != sorted(texts[".4.stm"].splitlines()):
                fail(label, "the four B.4.stm panes do not hold B.4.stm together")
            elif any(text and not text.startswith(head) for text, head in zip(sections, heads)):
                fail(label, "a B.4.stm pane holds another section")
        elif any(stages.get("stm%d" % k) is not None for k in range(4)):
            fail(label, "B.4.stm panes are offered, but B.4.stm was not written")
        if ".2.ast" in texts:
            ast = stages.get("ast") or {}
            pos = re.search(r"<Program>\s*<pos><line>(\d+)</line>", texts[".2.ast"])
            if not ast.get("top", "").startswith("\u25b8Program") and not ast.get("top", "").startswith("\u25beProgram"):
                fail(label, "the syntax tree does not begin at Program: %r" % ast.get("top"))
            elif pos and ast.get("clickedLine") != "L" + pos.group(1):
                fail(label, "a click on the tree's root marks %s, not line %s" % (ast.get("clickedLine"), pos.group(1)))

        if ".7.ssa" in texts:
            parts = module_functions(texts[".7.ssa"])
            names = [f["name"] for f in seen["functions"]]
            if names != list(parts):
                fail(label, "the picker offers %s, the module has %s" % (names, list(parts)))
            for f in seen["functions"]:
                name = f["name"]
                if f["ssa"] != parts.get(name):
                    fail(label, "%s: the B.7.ssa pane does not hold the function alone" % name)
                if not (f["ins"] or "").lstrip("\n").startswith("------For function ----- %s\n" % name) or \
                        (f["ins"] or "").count("------For function") != 1:
                    fail(label, "%s: the B.5.ins pane does not hold the function alone" % name)
                want = "main" if name == "main" else "methodDecl"
                if not (f["ast"] or "").lstrip("\u25b8\u25be").startswith(want):
                    fail(label, "%s: the syntax tree shows %r" % (name, f["ast"]))
                if f["svgs"] != {"before": 1, "after": 1, "ig": 1}:
                    fail(label, "%s: graphs drawn %s" % (name, f["svgs"]))
                if any(f["overlaps"].values()):
                    fail(label, "%s: nodes drawn over each other %s" % (name, f["overlaps"]))
                c = f["clicked"] or {}
                if c.get("stage") != "ssa" or c.get("line") != c.get("block", "?") + ":\n":
                    fail(label, "%s: a click on a block finds %s" % (name, c))
        elif status == 0:
            fail(label, "bremc compiled the program, but no module was kept")
        if status != 0:
            m = re.search(r":(\d+):(\d+): error: (.*)", stderr)
            if m:
                if seen["badLine"] != "L" + m.group(1) or not (seen["diagnostic"] or "").endswith("^ " + m.group(3)):
                    fail(label, "the diagnostic %r is not shown at line %s (page: %s, %r)" %
                         (m.group(3), m.group(1), seen["badLine"], seen["diagnostic"]))
        return seen


def main():
    if not cdp.find_chromium():
        print("FAIL: chromium not found (install the package chromium)")
        return 1
    os.makedirs(out_dir, exist_ok=True)
    groups = {
        "examples": sorted(glob.glob(os.path.join(src_dir, "examples", "*.brm"))),
        "golden": sorted(glob.glob(os.path.join(src_dir, "tests", "golden", "*", "*.brm"))),
        "errors": sorted(glob.glob(os.path.join(src_dir, "tests", "e2e", "errors", "*.brm"))),
    }
    browser = cdp.Browser()
    pages = 0
    try:
        for name, programs in groups.items():
            if group not in ("all", name):
                continue
            for program in programs:
                check_page(browser, program, os.path.relpath(program, src_dir))
                pages += 1
        if group in ("all", "special"):
            pages += special(browser)
    finally:
        browser.close()
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok: %d pages checked in the browser" % pages)
    return 1 if failures else 0


def special(browser):
    """The pages that need their own program or their own look."""
    with tempfile.TemporaryDirectory() as work:
        # Comments that would end a script element, start a comment in it, or
        # end a line in script text: the page opens whole.
        tricky = os.path.join(work, "tricky.brm")
        with open(tricky, "wb") as f:
            f.write(b"// </script><script>alert(1)</script> <!-- <script> -->\n"
                    b"public int main() {\n  putnum(1); /* </SCRIPT > \xe2\x80\xa8 & \" ' */\n  return 0;\n}\n")
        seen = check_page(browser, tricky, "tricky comments")
        if seen is not None and "</script><script>alert(1)</script>" not in seen["source"]:
            fail("tricky comments", "the comment is not shown as written")

        # A generated program of a few thousand lines.
        big = os.path.join(work, "gen.brm")
        with open(big, "w") as f:
            subprocess.run([os.path.join(bin_dir, "bremgen"), "3000", "7"], stdout=f, check=True)
        page = os.path.join(work, "gen.html")
        subprocess.run([bremc, "--explore", big, "-o", page], check=True)
        url = "file://" + page
        browser.open(url)
        names = browser.evaluate("Array.from(document.getElementById('picker').options, o => o.text)")
        last = len(names) - 2
        browser.evaluate("window.bremShow.pick('%d')" % last)
        svgs = browser.evaluate("document.querySelectorAll('#graph svg').length")
        shown = browser.evaluate("document.querySelector('#stage pre').textContent")
        if svgs != 1 or ("@%s(" % names[-1]) not in shown.split("\n")[0]:
            fail("generated program", "choosing %s shows %d graphs and %r" % (names[-1], svgs, shown[:80]))
        for p in browser.problems(url):
            fail("generated program", p)

        # The screenshot: a person looks at it; only its being a PNG is checked.
        shot = os.path.join(out_dir, "explorer.png")
        page = os.path.join(out_dir, "shapes.html")
        subprocess.run([bremc, "--explore", os.path.join(src_dir, "examples", "shapes.brm"), "-o", page], check=True)
        browser.open("file://" + page + "#fn=Rect$init")
        browser.screenshot(shot)
        with open(shot, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                fail("screenshot", "%s is not a PNG" % shot)
        print("screenshot:", shot)
    return 3


if __name__ == "__main__":
    sys.exit(main())
