#!/usr/bin/env python3
"""Times the explorer page on a generated program: how long bremc takes to
make it, how long the page takes to open in headless Chromium (until its
first panes are shown), and how long it takes to answer: choosing a function
(its listing and its SVG graph shown), then the syntax tree, the biggest
listing and the graphs of all three kinds for that function. Prints the
median of REPS runs of each.

Usage: bench/explore.py [LINES] (default 20000; bremgen seed 1)
Environment: BIN (default build/bin), REPS (default 3)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "browser"))
import cdp  # noqa: E402

lines = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
bin_dir = os.environ.get("BIN", os.path.join(here, "..", "build", "bin"))
reps = int(os.environ.get("REPS", "3"))

with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "prog.brm")
    with open(source, "w") as f:
        subprocess.run([os.path.join(bin_dir, "bremgen"), str(lines), "1"], stdout=f, check=True)
    page = os.path.join(work, "prog.html")
    builds = []
    for _ in range(reps):
        t = time.monotonic()
        subprocess.run([os.path.join(bin_dir, "bremc"), "--explore", source], check=True)
        builds.append(time.monotonic() - t)
    url = "file://" + page
    browser = cdp.Browser()
    steps = {"open": [], "pick function": [], "syntax tree": [], "4 stm: original": [], "three graphs": []}
    try:
        functions = None
        for _ in range(reps):
            steps["open"].append(browser.open(url) / 1000)
            if functions is None:
                functions = browser.evaluate("document.getElementById('picker').options.length - 1")
            middle = str(functions // 2)
            script = {
                "pick function": "window.bremShow.pick('%s')" % middle,
                "syntax tree": "window.bremShow.stage('ast')",
                "4 stm: original": "window.bremShow.stage('stm0')",
                "three graphs": "Promise.all(['before','after','ig'].map(k => window.bremShow.graph(k)))",
            }
            for name, expression in script.items():
                ms = browser.evaluate("(async () => { const t = performance.now(); await %s; "
                                      "await new Promise(r => requestAnimationFrame(() => setTimeout(r, 0))); "
                                      "return performance.now() - t; })()" % expression)
                steps[name].append(ms / 1000)
        problems = browser.problems(url)
    finally:
        browser.close()
    size = os.path.getsize(page)

print("explorer page of a %d-line program (%d functions, %.1f MB), median of %d runs:" %
      (lines, functions, size / 1e6, reps))
print("  %-34s %6.2f s" % ("bremc --explore", statistics.median(builds)))
for name, values in steps.items():
    print("  %-34s %6.2f s" % ("page: " + name, statistics.median(values)))
if problems:
    print("problems:", *problems, sep="\n  ")
    sys.exit(1)
