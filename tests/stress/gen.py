#!/usr/bin/env python3
"""Generates large brem programs of one shape for the scale tests.

Usage: gen.py SHAPE N OUTDIR

Writes OUTDIR/B.brm and, for shapes whose program runs, OUTDIR/B.expected
with the standard output the program must print (the exit status is 0).
Shapes whose program is meant to be rejected write OUTDIR/B.error instead:
the stage name, its exit status and its one expected message line.

Every shape stays inside the parser's limit of pending grammar symbols:
statement lists are cut into nested blocks, nesting depth and class count are
bounded, so each size the shapes accept parses (sizes above a shape's bound
are refused here rather than producing a program that cannot parse).

Shapes (N is the scale parameter):
  stmts   N statements in main, one per line, in blocks of 500
  classes N classes with fields, initialisers, short inheritance chains and
          methods; each class's `run` calls the next class
  temps   N locals spread over methods of one class (at most 4000 per method),
          each assigned from the previous one
  blocks  N if/else statements and small loops in one function
  dead    N branching statements and loops after main's return
  nest    ifs, if/elses and whiles nested N levels deep (N <= 1200)
  sum     one left-associative chain a + a + ... + a of N terms
  fields  one field chain head.n.n...n.v of N accesses
  calls   one method-call chain o.me().me()...me().get() of N calls
  index   one index chain a[0][0]...[0] of N indexes (rejected by irbuild)
"""

import os
import sys

BLOCK = 500          # statements per nested block in long statement lists
PER_LINE = 20        # chain links written on one source line


def c_div(a, b):
    """Integer division as the generated code does it: toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def blocks_of(lines, indent="  "):
    """Wraps a long list of statement lines into nested { } blocks."""
    out = []
    for start in range(0, len(lines), BLOCK):
        out.append(indent + "{")
        out.extend(indent + "  " + s for s in lines[start:start + BLOCK])
        out.append(indent + "}")
    return out


def shape_stmts(n):
    """Many statements in main: assignments, ifs and output, in blocks."""
    x = y = z = 0
    body = []
    for i in range(n):
        k = i % 4
        if k == 0:
            body.append("x = x + %d;" % (i % 13))
            x = x + i % 13
        elif k == 1:
            body.append("y = x - y / 2;")
            y = x - c_div(y, 2)
        elif k == 2:
            body.append("if (x > y) z = z + 1; else z = z - 1;")
            z = z + 1 if x > y else z - 1
        else:
            body.append("z = z * 1 + (x - x) + 2;")
            z = z + 2
    lines = ["// %d statements in main" % n,
             "public int main() {", "  int x;", "  int y;", "  int z;",
             "  x = 0;", "  y = 0;", "  z = 0;"]
    lines += blocks_of(body)
    lines += ["  putnum(x); putch(32); putnum(y); putch(32); putnum(z); putch(10);",
              "  return 0;", "}"]
    return lines, "%d %d %d\n" % (x, y, z)


def shape_classes(n):
    """N classes; class i extends class i-1 unless i is a multiple of 4.

    Each class has an int field with an initialiser, an int[] field with a
    brace list and a float field (names repeat every four classes); each has `val` (overridden down the chains)
    and `run`, which adds this class's part and calls `run` of the next class
    through a fresh object. The main method calls `run` of the first class.
    """
    if n > 4000:
        sys.exit("classes: at most 4000 classes fit the parser's limit")
    lines = ["// %d classes" % n, "public int main() {", "  class K0 k;",
             "  k = new K0();", "  putnum(k.run(0)); putch(10);",
             "  return 0;", "}"]
    total = 0
    for i in range(n):
        parent = " extends K%d" % (i - 1) if i % 4 else ""
        lines.append("public class K%d%s {" % (i, parent))
        j = i % 4  # field names repeat across chains, so objects stay small
        lines.append("  int f%d = %d;" % (j, i % 100))
        lines.append("  int[] a%d = {%d, 2, 3};" % (j, i % 7))
        lines.append("  float g%d = 0.5;" % j)
        lines.append("  public int val() { return this.f%d + this.a%d[0]; }" % (j, j))
        lines.append("  public int run(int acc) {")
        if i + 1 < n:
            lines.append("    class K%d next;" % (i + 1))
            lines.append("    next = new K%d();" % (i + 1))
            lines.append("    return next.run(acc + this.val() + this.g%d * 2);" % j)
        else:
            lines.append("    return acc + this.val() + this.g%d * 2;" % j)
        lines.append("  }")
        lines.append("}")
        total += i % 100 + i % 7 + 1
    return lines, "%d\n" % total


def shape_temps(n):
    """N locals, each a temporary, over methods of at most 4000 locals."""
    per = 4000
    methods = []
    remaining = n
    while remaining > 0:
        methods.append(min(per, remaining))
        remaining -= methods[-1]
    lines = ["// %d locals in %d methods" % (n, len(methods)),
             "public int main() {", "  class T t;", "  int s;",
             "  t = new T();", "  s = 0;"]
    total = 0
    for m, count in enumerate(methods):
        lines.append("  s = s + t.m%d(%d);" % (m, m))
        total += m + count
    lines += ["  putnum(s); putch(10);", "  return 0;", "}", "public class T {"]
    for m, count in enumerate(methods):
        lines.append("  public int m%d(int p) {" % m)
        lines += ["    int v%d;" % j for j in range(count)]
        lines.append("    v0 = p + 1;")
        body = ["v%d = v%d + 1;" % (j, j - 1) for j in range(1, count)]
        lines += blocks_of(body, "    ")
        lines.append("    return v%d;" % (count - 1))
        lines.append("  }")
    lines.append("}")
    return lines, "%d\n" % total


def shape_blocks(n):
    """N branching statements in main: many basic blocks in one function,
    with int and float values that flow through their joins and loops."""
    x = y = i = 0
    f = 0.0
    body = []
    for s in range(n):
        k = s % 3
        if k == 0:
            body.append("if (x < %d) x = x + 1; else y = y + 1;" % (s % 50))
            if x < s % 50:
                x += 1
            else:
                y += 1
        elif k == 1:
            body.append("i = 0; while (i < 3) { i = i + 1; if (i == 2) continue; y = y + i; f = f + 0.5; }")
            y += 1 + 3
            f += 1.0
        else:
            body.append("if (x > y && y >= 0 || x == 7) { y = y - 1; } else { x = x + 2; }")
            if (x > y and y >= 0) or x == 7:
                y -= 1
            else:
                x += 2
    lines = ["// %d branching statements in main" % n,
             "public int main() {", "  int x;", "  int y;", "  int i;",
             "  float f;", "  x = 0;", "  y = 0;", "  f = 0;"]
    lines += blocks_of(body)
    lines += ["  putnum(x); putch(32); putnum(y); putch(32); putnum(f); putch(10);",
              "  return 0;", "}"]
    return lines, "%d %d %f\n" % (x, y, f)


def shape_dead(n):
    """N branching statements and loops after main's return: unreachable
    blocks for the block graph to prune (the loops among them keep their
    predecessors, so they stay)."""
    body = []
    for s in range(n):
        if s % 2 == 0:
            body.append("if (x < %d) x = x + 1; else y = y + 1;" % (s % 50))
        else:
            body.append("while (y < %d) { y = y + 1; if (y == 3) break; }" % (s % 9))
    lines = ["// %d statements after the return of main" % n,
             "public int main() {", "  int x;", "  int y;",
             "  x = 1;", "  y = 2;", "  putnum(x + y); putch(10);", "  return 0;"]
    lines += blocks_of(body)
    lines += ["  return 1;", "}"]
    return lines, "3\n"


def shape_nest(n):
    """Ifs, if/elses and whiles (left with break) nested N levels deep."""
    if n > 1200:
        sys.exit("nest: at most 1200 levels fit the parser's limit")
    x = y = 0
    opening, closing = [], []
    for d in range(n):
        pad = "  " * (d + 1)
        k = d % 3
        if k == 0:
            opening += [pad + "if (x < %d) {" % (d + 1), pad + "  x = x + 1;"]
            closing.append([pad + "}"])
            x += 1
        elif k == 1:
            opening += [pad + "if (x == 0) { y = y - 1; } else {", pad + "  y = y + 1;"]
            closing.append([pad + "}"])
            y += 1
        else:
            opening.append(pad + "while (1) {")
            closing.append([pad + "  break;", pad + "}"])
    lines = ["// statements nested %d levels deep" % n,
             "public int main() {", "  int x;", "  int y;",
             "  x = 0;", "  y = 0;"]
    lines += opening
    for level in reversed(closing):
        lines += level
    lines += ["  putnum(x); putch(32); putnum(y); putch(10);",
              "  return 0;", "}"]
    return lines, "%d %d\n" % (x, y)


def chain_lines(first, link, n, last=""):
    """Writes first, then n copies of link, PER_LINE to a line, then last."""
    out = ["    " + first]
    for start in range(0, n, PER_LINE):
        out.append("      " + link * min(PER_LINE, n - start))
    out[-1] += last
    return out


def shape_sum(n):
    """x = a + a + ... + a with N terms: a tree N levels deep."""
    lines = ["// a sum of %d terms" % n, "public int main() {", "  int a;",
             "  int x;", "  a = 3;"]
    lines += chain_lines("x = a", " + a", n - 1, ";")
    lines += ["  putnum(x); putch(10);", "  return 0;", "}"]
    return lines, "%d\n" % (3 * n)


def shape_fields(n):
    """head.n.n...n.v with N field accesses, over a list built at run time."""
    lines = ["// a field chain of %d accesses" % n, "public int main() {",
             "  class Node head;", "  class Node p;", "  int i;", "  int x;",
             "  head = new Node();", "  p = head;", "  i = 0;",
             "  while (i < %d) { p.n = new Node(); p.v = i; p = p.n; i = i + 1; }" % n]
    lines += chain_lines("x = head", ".n", n - 1, ".v;")
    lines += ["  putnum(x); putch(10);", "  return 0;", "}",
              "public class Node {", "  class Node n;", "  int v;", "}"]
    return lines, "%d\n" % (n - 1)


def shape_calls(n):
    """o.me().me()...me().get() with N calls of me(), each counting once."""
    lines = ["// a call chain of %d calls" % n, "public int main() {",
             "  class C o;", "  int x;", "  o = new C();"]
    lines += chain_lines("x = o", ".me()", n, ".get();")
    lines += ["  putnum(x); putch(10);", "  return 0;", "}",
              "public class C {", "  int count = 0;",
              "  public class C me() { this.count = this.count + 1; return this; }",
              "  public int get() { return this.count; }", "}"]
    return lines, "%d\n" % n


def shape_index(n):
    """a[0][0]...[0] with N indexes: parses, then fails the type check."""
    lines = ["// an index chain of %d indexes" % n, "public int main() {",
             "  int[] a;", "  int x;", "  a = new int[1];"]
    lines += chain_lines("x = a", "[0]", n, ";")
    lines += ["  return 0;", "}"]
    # The chain's nodes all carry the position of `a`: line 6, column 9.
    return lines, None


SHAPES = {
    "stmts": shape_stmts, "classes": shape_classes, "temps": shape_temps,
    "blocks": shape_blocks, "dead": shape_dead, "nest": shape_nest, "sum": shape_sum,
    "fields": shape_fields, "calls": shape_calls, "index": shape_index,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in SHAPES:
        sys.exit("usage: gen.py {%s} N OUTDIR" % ",".join(SHAPES))
    shape, n, outdir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if n < 2:
        sys.exit("N must be at least 2")
    lines, expected = SHAPES[shape](n)
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, "B.brm"), "w") as f:
        f.write("\n".join(lines) + "\n")
    if expected is not None:
        with open(os.path.join(outdir, "B.expected"), "w") as f:
            f.write(expected)
    else:
        with open(os.path.join(outdir, "B.error"), "w") as f:
            f.write("irbuild 1 (line:6 col:9) ArrayExp should start with a left array value!\n")


if __name__ == "__main__":
    main()
