// Semantic errors: every check reports its own message at its own position
// and ends the run with status 1. Programs are parsed from source in-process;
// checks that no source program can reach use hand-built trees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "front/bremast.h"
#include "front/lexer.h"
#include "parser.tab.h"
#include "semant/semant.h"

namespace {

// The tree of a source text (syntax errors end the process).
A_prog parse(const std::string &text) {
  // The lexer is pointed at the new text before the parser runs, because one test process parses
  // many programs in turn and yyparse takes no argument naming its input.
  LEX_reset(text);
  // Clearing root first keeps the tree of an earlier row from being returned as this row's result.
  // If the parser leaves root unset, the caller sees null and its ASSERT_NE stops the test.
  root = nullptr;
  yyparse();
  return root;
}

// A regular expression matching exactly the given text and a line feed.
std::string exactly(const std::string &text) {
  // The anchors make the pattern cover the entire stderr output, so an extra message before or
  // after the expected one fails the row. For example, "(line:3 col:1) Redeclared class!" becomes
  // ^, then \(line:3 col:1\) Redeclared class!, then a line feed and $.
  std::string re = "^";
  for (char c : text) {
    // Regex metacharacters get a backslash so that they match themselves. Without it the
    // parentheses around a position would form a group, and the pattern would look for "line:3
    // col:1" with no parentheses right at the start of the output.
    if (std::string("()[]{}.*+?^$|\\").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  // The line feed is added here, so the report texts in the tables are written without one.
  return re + "\n$";
}

// Runs the whole analysis and ends the process: status 0 when no check
// failed (the failing ones exit with status 1 inside the analysis).
void analyse(A_prog p) {
  // Reports go to stderr because that is the stream a gtest death test captures and matches
  // against its pattern.
  transA_Prog(stderr, p, 8);
  // This is reached only if transA_Prog returns. EXPECT_EXIT needs its statement to end the
  // process, so a plain return would count as a failure even for a correct program. It also gives
  // a missed error the status 0, which the error tests reject.
  std::exit(0);
}

// One row of a source-based table, used both for programs that must fail and for programs that
// must pass.
struct Case {
  // Shown when the row fails. It is the readable way to find the row, as gtest numbers the
  // parameters by default.
  const char *what;
  // The text is parsed as it stands, so adding or removing a line feed or a space shifts the
  // position expected in report.
  const char *source;
  // The complete expected stderr text without its final line feed. The accepting test does not
  // read it and the rows there leave it empty.
  const char *report;
};

// Programs shared by several rows.
#define MAIN_OK "public int main() { return 0; }\n"

const Case kClassCases[] = {
    {"two classes with one name", MAIN_OK "public class A { }\npublic class A { }\n",
     "(line:3 col:1) Redeclared class!"},
    {"two fields with one name", MAIN_OK "public class A {\n  int x;\n  float x;\n}\n",
     "(line:4 col:3) Redeclared class variable!"},
    {"a field named like an inherited one", MAIN_OK "public class A { int v; }\npublic class B extends A {\n  int v;\n}\n",
     "(line:4 col:3) Redeclared class variable!"},
    {"an inherited field declared later in the list",
     MAIN_OK "public class B extends A {\n  float v;\n}\npublic class A { int v; }\n",
     "(line:3 col:3) Redeclared class variable!"},
    {"of several inherited field names, the first in the parent's binding order",
     MAIN_OK "public class A { int a1; int a2; }\npublic class B extends A {\n  int a1;\n  int a2;\n}\n",
     "(line:5 col:3) Redeclared class variable!"},
    {"a field named like one of a grandparent",
     MAIN_OK "public class A { int x; }\npublic class B extends A { int y; }\npublic class C extends B {\n  int y;\n  int x;\n}\n",
     "(line:6 col:3) Redeclared class variable!"},
    {"two methods with one name",
     MAIN_OK "public class A {\n  public int f() { return 1; }\n  public int f() { return 2; }\n}\n",
     "(line:4 col:3) Redeclared class method!"},
    {"two formals with one name: the earlier is reported",
     MAIN_OK "public class A {\n  public int m(int a, int b, int a) { return 0; }\n}\n",
     "(line:3 col:16) Redeclared method formal variable!"},
    {"a parent that does not exist", MAIN_OK "public class B extends Z { }\n", "(line:2 col:1) Undefined class!"},
    {"a field of an undeclared class", MAIN_OK "public class A { class Z z; }\n", "(line:2 col:18) Undefined class!"},
    {"new of an undeclared class", "public int main() {\n  int x;\n  x = new Z();\n}\n",
     "(line:3 col:7) Undefined class!"},
    {"a cycle is reported where the walk closes it",
     MAIN_OK "public class A extends B { }\npublic class B extends A { }\n", "(line:2 col:1) Cyclic class extend!"},
    {"a class extending itself", MAIN_OK "public class A { }\npublic class C extends C { }\n",
     "(line:3 col:1) Cyclic class extend!"},
    {"an override with another return type",
     MAIN_OK "public class A { public int[] f() { return new int[1]; } }\n"
             "public class B extends A { public float[] f() { return new float[1]; } }\n",
     "(line:3 col:28) Override method return type not identical!"},
    {"an override with another class as return type",
     MAIN_OK "public class A { public class A f() { return this; } }\n"
             "public class B extends A { public class B f() { return this; } }\n",
     "(line:3 col:28) Override method return type not identical!"},
    {"an override with fewer formals",
     MAIN_OK "public class A { public int f(int a) { return 1; } }\npublic class B extends A { public int f() { return 1; } }\n",
     "(line:3 col:28) Override method formal list not identical!"},
    {"of several faulty overrides, the first in the parent's binding order",
     MAIN_OK "public class A { public int f(int a) { return 1; } public int g(int a) { return 1; } }\n"
             "public class B extends A {\n  public int f() { return 1; }\n  public int g(float a) { return 1; }\n}\n",
     "(line:5 col:3) Override method formal list type not identical!"},
    {"an override of a grandparent's method",
     MAIN_OK "public class A { public int f(int a) { return 1; } }\npublic class B extends A { }\n"
             "public class C extends B {\n  public float f(int a) { return 1; }\n}\n",
     "(line:5 col:3) Override method return type not identical!"},
    {"an override with another formal type",
     MAIN_OK "public class A { public int f(int a) { return 1; } }\n"
             "public class B extends A { public int f(float a) { return 1; } }\n",
     "(line:3 col:28) Override method formal list type not identical!"},
};

const Case kBodyCases[] = {
    {"a method returning an undeclared class", MAIN_OK "public class A {\n  public class Z f() { return this; }\n}\n",
     "(line:3 col:3) Undefined class!"},
    {"a formal of an undeclared class", MAIN_OK "public class A {\n  public int f(class Z z) { return 1; }\n}\n",
     "(line:3 col:16) Undefined class!"},
    {"a local of an undeclared class", "public int main() {\n  class Z z;\n}\n", "(line:2 col:3) Undefined class!"},
    {"a local named like a formal", MAIN_OK "public class A {\n  public int f(int a) { int a; return a; }\n}\n",
     "(line:3 col:25) Redeclared variable!"},
    {"two locals with one name", "public int main() {\n  int x;\n  float x;\n}\n", "(line:3 col:3) Redeclared variable!"},
    {"an array as if condition", "public int main() {\n  int[] a;\n  if (a) putnum(1);\n}\n",
     "(line:3 col:3) Exp in if stm should be a num!"},
    {"an array as while condition", "public int main() {\n  int[] a;\n  while (a);\n}\n",
     "(line:3 col:3) Exp in while stm should be a num!"},
    {"assignment to a constant", "public int main() {\n  1 = 2;\n}\n", "(line:2 col:3) Must assign to a left value!"},
    {"assignment to new", "public int main() {\n  int[] a;\n  new int[3] = a;\n}\n",
     "(line:3 col:3) Must assign to a left value!"},
    {"a number to an array", "public int main() {\n  int[] a;\n  a = 1;\n}\n", "(line:3 col:3) Uncompatible type!"},
    {"an array to a number", "public int main() {\n  int[] a;\n  int x;\n  x = a;\n}\n",
     "(line:4 col:3) Uncompatible type!"},
    {"a float array to an int array", "public int main() {\n  int[] a;\n  float[] b;\n  a = b;\n}\n",
     "(line:4 col:3) Uncompatible array type!"},
    {"a base class object to a subclass variable",
     "public int main() {\n  class B b;\n  b = new A();\n  return 0;\n}\npublic class A { }\npublic class B extends A { }\n",
     "(line:3 col:3) Uncompatible class type!"},
    {"an object of an unrelated class",
     "public int main() {\n  class A a;\n  a = new C();\n}\npublic class A { }\npublic class C { }\n",
     "(line:3 col:3) Uncompatible class type!"},
    {"array initialisation of a number", "public int main() {\n  int x;\n  x[] = {1};\n}\n",
     "(line:3 col:3) Must assign to a left array value!"},
    {"array initialisation of an element", "public int main() {\n  int[] a;\n  a[0][] = {1};\n}\n",
     "(line:3 col:3) Must assign to a left array value!"},
    {"an array among initial values", "public int main() {\n  int[] a;\n  a[] = {1, a};\n}\n",
     "(line:3 col:13) Not num!"},
    {"continue outside loops", "public int main() {\n  continue;\n}\n", "(line:2 col:3) Continue must be inside while!"},
    {"break outside loops", "public int main() {\n  break;\n}\n", "(line:2 col:3) Break must be inside while!"},
    {"break in the condition of the only loop", "public int main() {\n  while (({ break; } 1));\n}\n",
     "(line:2 col:13) Break must be inside while!"},
    {"main returning an array", "public int main() {\n  int[] a;\n  return a;\n}\n",
     "(line:3 col:3) Main method should return a num!"},
    {"a method returning a number for a class", MAIN_OK "public class A {\n  public class A f() { return 1; }\n}\n",
     "(line:3 col:24) Uncompatible type!"},
    {"a method returning its base class",
     MAIN_OK "public class A { }\npublic class B extends A {\n  public class B f() { return new A(); }\n}\n",
     "(line:4 col:24) Uncompatible class type!"},
    {"a call statement of a missing method",
     "public int main() {\n  class A o;\n  o.g();\n}\npublic class A { public int f() { return 1; } }\n",
     "(line:3 col:3) Undefined class method!"},
    {"a call statement on a number", "public int main() {\n  int x;\n  x.f();\n}\n",
     "(line:3 col:3) Must call a class value!"},
    {"a call statement with too many arguments",
     "public int main() {\n  class A o;\n  o.f(1, 2);\n}\npublic class A { public int f(int a) { return a; } }\n",
     "(line:3 col:3) Exceeding call stm argument!"},
    {"putnum of an array", "public int main() {\n  int[] a;\n  putnum(a);\n}\n", "(line:3 col:3) Putnum an integer or float!"},
    {"putch of an array", "public int main() {\n  int[] a;\n  putch(a);\n}\n", "(line:3 col:3) Putch an integer!"},
    {"putarray counting with an array", "public int main() {\n  int[] a;\n  putarray(a, a);\n}\n",
     "(line:3 col:3) Putarray should start with an integer!"},
    {"putarray of a number", "public int main() {\n  putarray(1, 2);\n}\n",
     "(line:2 col:3) Putarray should end with an array!"},
};

const Case kExpCases[] = {
    {"an array on the left of +", "public int main() {\n  int[] a;\n  putnum(a + 1);\n}\n",
     "(line:3 col:10) OpExp should start with a num!"},
    {"an array on the right of <", "public int main() {\n  int[] a;\n  putnum(1 < a);\n}\n",
     "(line:3 col:10) OpExp should end with a num!"},
    {"indexing a number", "public int main() {\n  int x;\n  putnum(x[1]);\n}\n",
     "(line:3 col:10) ArrayExp should start with a left array value!"},
    {"an array as index", "public int main() {\n  int[] a;\n  putnum(a[a]);\n}\n",
     "(line:3 col:10) ArrayExp should end with an integer!"},
    {"a field of a number", "public int main() {\n  int x;\n  putnum(x.f);\n}\n",
     "(line:3 col:10) Must call a left class value!"},
    {"a missing field", "public int main() {\n  class A o;\n  putnum(o.f);\n}\npublic class A { int g; }\n",
     "(line:3 col:10) Undefined class variable!"},
    {"an undeclared name", "public int main() {\n  putnum(y);\n}\n", "(line:2 col:10) Undefined variable!"},
    {"a field name without this", MAIN_OK "public class A {\n  int v;\n  public int f() { return v; }\n}\n",
     "(line:4 col:27) Undefined variable!"},
    {"this in main", "public int main() {\n  putnum(this.x);\n}\n", "(line:2 col:10) Main method cannot call this!"},
    {"length of a number", "public int main() {\n  putnum(length(3));\n}\n",
     "(line:2 col:10) LengthExp should have an array value!"},
    {"new int[] of an array", "public int main() {\n  int[] a;\n  a = new int[a];\n}\n",
     "(line:3 col:7) NewIntArrExp should have a num!"},
    {"new float[] of an array", "public int main() {\n  float[] a;\n  a = new float[a];\n}\n",
     "(line:3 col:7) NewFloatArrExp should have a num!"},
    {"! of an array", "public int main() {\n  int[] a;\n  putnum(!a);\n}\n",
     "(line:3 col:10) NotExp should have a num value!"},
    {"- of an array", "public int main() {\n  int[] a;\n  putnum(-a);\n}\n",
     "(line:3 col:10) MinusExp should have a num value!"},
    {"getarray of a number", "public int main() {\n  putnum(getarray(1));\n}\n",
     "(line:2 col:10) Getarray should have an array value!"},
    {"a call on a number", "public int main() {\n  int x;\n  putnum(x.f());\n}\n",
     "(line:3 col:10) Must call a class value!"},
    {"a call of a missing method",
     "public int main() {\n  class A o;\n  putnum(o.g());\n}\npublic class A { }\n",
     "(line:3 col:10) Undefined class method!"},
    {"a call with too few arguments",
     "public int main() {\n  class A o;\n  putnum(o.f(1));\n}\npublic class A { public int f(int a, int b) { return a; } }\n",
     "(line:3 col:10) Missing call stm argument!"},
    {"an array for a number formal",
     "public int main() {\n  class A o;\n  int[] a;\n  putnum(o.f(1, a));\n}\n"
     "public class A { public int f(int a, int b) { return a; } }\n",
     "(line:4 col:17) Uncompatible type!"},
    {"an int array for a float array formal",
     "public int main() {\n  class A o;\n  int[] a;\n  o.g(a);\n}\npublic class A { public int g(float[] v) { return 1; } }\n",
     "(line:4 col:7) Uncompatible array type!"},
    {"a base class object for a subclass formal",
     "public int main() {\n  class B o;\n  o.h(new A());\n}\npublic class A { }\n"
     "public class B extends A { public int h(class B b) { return 1; } }\n",
     "(line:3 col:7) Uncompatible class type!"},
    {"a field of an undeclared class returned by a later class's method",
     MAIN_OK "public class A {\n  public int f(class B b) { return b.g().x; }\n}\n"
             "public class B {\n  public class Z g() { return this; }\n}\n",
     "(line:3 col:36) Undefined class!"},
    {"a call on an undeclared class returned by a later class's method",
     MAIN_OK "public class A {\n  public int f(class B b) { return b.g().h(); }\n}\n"
             "public class B {\n  public class Z g() { return this; }\n}\n",
     "(line:3 col:36) Undefined class!"},
    {"a call statement on an undeclared class returned by a later class's method",
     MAIN_OK "public class A {\n  public int f(class B b) { b.g().h(); return 1; }\n}\n"
             "public class B {\n  public class Z g() { return this; }\n}\n",
     "(line:3 col:29) Undefined class!"},
};

// gtest runs each TEST_P of a fixture with every table instantiated for that fixture. The three
// error tables share this one because they need the same check, and tables with another
// expectation need a fixture of their own.
class SemantErrors : public ::testing::TestWithParam<Case> {};

// Parsing happens in the test process, and only the analysis runs in the child process that
// EXPECT_EXIT creates. The exit inside the analysis therefore ends the child, and the remaining
// rows still run.
TEST_P(SemantErrors, ReportsTheFirstErrorAtItsPosition) {
  const Case &c = GetParam();
  A_prog p = parse(c.source);
  // A null tree would make the analysis fail for a reason unrelated to the row, so the test stops
  // here instead.
  ASSERT_NE(p, nullptr);
  // Both the exit status and the full text must match. A program that wrongly passes ends with
  // status 0, and one that reports a different error first ends with status 1 but fails on the
  // pattern.
  EXPECT_EXIT(analyse(p), testing::ExitedWithCode(1), exactly(c.report)) << c.what;
}

// The first argument becomes a prefix of the test names, as in Classes/SemantErrors, and it has to
// differ between the instantiations of one fixture. By default rows are numbered from 0, so
// inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Classes, SemantErrors, testing::ValuesIn(kClassCases));
INSTANTIATE_TEST_SUITE_P(Bodies, SemantErrors, testing::ValuesIn(kBodyCases));
INSTANTIATE_TEST_SUITE_P(Expressions, SemantErrors, testing::ValuesIn(kExpCases));

// Programs that pass every check: the analysis ends normally, silently.
const Case kAccepted[] = {
    {"a subclass object two levels down given to a base class variable",
     "public int main() {\n  class A a;\n  a = new C();\n  return 0;\n}\n"
     "public class C extends B { }\npublic class A { }\npublic class B extends A { }\n",
     ""},
    {"subclass objects as argument and result of base class type",
     "public int main() {\n  class A a;\n  a = new A().id(new B());\n  return 0;\n}\n"
     "public class A { public class A id(class A x) { return new B(); } }\npublic class B extends A { }\n",
     ""},
    {"a renamed formal in an override, numbers converted everywhere",
     "public int main() {\n  int x = 3.7;\n  float y = 2;\n  x = y;\n  y = new A().f(x, 2.5);\n  return y;\n}\n"
     "public class A { public float f(int a, float b) { return a; } }\n"
     "public class B extends A { public float f(int c, float d) { return 1; } }\n",
     ""},
};

// Uses the same row type as SemantErrors but is a separate fixture. Sharing one would also run the
// accepted programs through the test that demands status 1, and the faulty ones through the test
// below.
class SemantAccepts : public ::testing::TestWithParam<Case> {};

TEST_P(SemantAccepts, WithoutAnyReport) {
  const Case &c = GetParam();
  A_prog p = parse(c.source);
  ASSERT_NE(p, nullptr);
  // Status 0 comes from the exit in analyse, after the analysis has returned. The pattern ^$
  // matches empty output alone, so even a message that does not stop the run fails the row.
  EXPECT_EXIT(analyse(p), testing::ExitedWithCode(0), "^$") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Programs, SemantAccepts, testing::ValuesIn(kAccepted));

// Hand-built trees for checks that the grammar never lets a source reach.
A_pos at(int line, int col) { return A_Pos(line, col); }
// Gives the builders below their names as char *, since a string literal is const in C++.
char *str(const char *s) { return String(s); }
// The value is a float whatever the type of the variable it initialises, so an int field is also
// given its constant in this form.
A_exp num(int line, int col, float v) { return A_NumConst(at(line, col), v); }
// An expression of no known kind: the reader's result for an unknown tag.
A_exp unknownExp(int line, int col) {
  // A_Getch needs nothing but a position, so there are no operands to supply before the kind is
  // replaced.
  A_exp e = A_Getch(at(line, col));
  // The kind is overwritten after construction because the builder functions have no way to ask
  // for an unknown one. The position stays valid, so a report can still name it.
  e->kind = static_cast<A_expKind>(99);
  return e;
}
A_prog progWith(A_varDeclList mainDecls, A_stmList mainStms, A_classDeclList classes) {
  return A_Prog(at(1, 1), A_MainMethod(at(1, 1), mainDecls, mainStms), classes);
}
A_classDeclList oneClass(A_varDeclList fields, A_methodDeclList methods) {
  return A_ClassDeclList(A_ClassDecl(at(2, 1), str("A"), nullptr, fields, methods), nullptr);
}
A_varDeclList oneVar(A_varDecl vd) { return A_VarDeclList(vd, nullptr); }
A_varDecl var(A_typeKind kind, const char *cls, A_expList init) {
  A_pos p = at(3, 3);
  return A_VarDecl(p, A_Type(p, kind, cls ? str(cls) : nullptr), str("v"), init);
}

// Like Case, but with a function that builds the tree in place of a source text.
struct TreeCase {
  const char *what;
  // A plain function pointer is enough because the lambdas in the table capture nothing. The tree
  // is built when the row runs, not when the table is initialised.
  A_prog (*build)();
  const char *report;
};

const TreeCase kTreeCases[] = {
    {"a field initialised with a non-constant",
     [] { return progWith(nullptr, nullptr, oneClass(oneVar(var(A_intType, nullptr, A_ExpList(A_Getch(at(3, 11)), nullptr))), nullptr)); },
     "(line:3 col:11) Not num const!"},
    {"an array field with a non-constant among its values",
     [] {
       // The first value is a proper constant, so the report at column 15 shows that the check
       // goes on past the head of the list.
       A_expList init = A_ExpList(num(3, 12, 1), A_ExpList(A_Getch(at(3, 15)), nullptr));
       return progWith(nullptr, nullptr, oneClass(oneVar(var(A_intArrType, nullptr, init)), nullptr));
     },
     "(line:3 col:15) Not num const!"},
    {"a scalar field with two values",
     [] {
       // Both values are constants, which leaves their number as the only fault. The field is a
       // float, and the expected text still says int because the message is the same for both
       // scalar types.
       A_expList init = A_ExpList(num(3, 11, 1), A_ExpList(num(3, 14, 2), nullptr));
       return progWith(nullptr, nullptr, oneClass(oneVar(var(A_floatType, nullptr, init)), nullptr));
     },
     "(line:3 col:3) Cannot init int with array!"},
    {"a class field with a value",
     [] {
       // The field's type names A, the very class that holds it. The class therefore exists, and
       // the row reaches the check on the initial value instead of ending with an undefined class.
       return progWith(nullptr, nullptr, oneClass(oneVar(var(A_idType, "A", A_ExpList(num(3, 11, 1), nullptr))), nullptr));
     },
     "(line:3 col:3) Cannot init class!"},
    {"a local initialised with a non-constant",
     [] { return progWith(oneVar(var(A_intType, nullptr, A_ExpList(A_Getch(at(3, 11)), nullptr))), nullptr, nullptr); },
     "(line:3 col:11) Not num const!"},
    {"a local array with a non-constant",
     [] { return progWith(oneVar(var(A_floatArrType, nullptr, A_ExpList(A_Getnum(at(3, 13)), nullptr))), nullptr, nullptr); },
     "(line:3 col:13) Not num const!"},
    {"a local float with two values",
     [] {
       // The same two values as in the float field row, this time on a local of main. Fields and
       // locals are both expected to give this message at the declaration.
       A_expList init = A_ExpList(num(3, 11, 1), A_ExpList(num(3, 14, 2), nullptr));
       return progWith(oneVar(var(A_floatType, nullptr, init)), nullptr, nullptr);
     },
     "(line:3 col:3) Cannot init int with array!"},
    {"a field of an unknown type",
     [] {
       // var fills in a type in each case, so the row starts from an ordinary int declaration and
       // removes the type afterwards.
       A_varDecl vd = var(A_intType, nullptr, nullptr);
       // With the type gone there is no type position left to report, and the expected one is that
       // of the declaration.
       vd->type = nullptr;
       return progWith(nullptr, nullptr, oneClass(oneVar(vd), nullptr));
     },
     "(line:3 col:3) Unknown type kind!"},
    {"a return without a value",
     [] { return progWith(nullptr, A_StmList(A_Return(at(4, 3), nullptr), nullptr), nullptr); },
     "(line:4 col:3) Must return a value!"},
    {"an assignment of no value",
     [] {
       // x is properly declared so that the left side passes its checks and the right side is the
       // only fault.
       A_varDeclList x = A_VarDeclList(A_VarDecl(at(2, 3), A_Type(at(2, 3), A_intType, nullptr), str("x"), nullptr), nullptr);
       // The value sits at column 7, but the report is expected at column 3, where the assignment
       // starts.
       A_stm s = A_AssignStm(at(4, 3), A_IdExp(at(4, 3), str("x")), unknownExp(4, 7));
       return progWith(x, A_StmList(s, nullptr), nullptr);
     },
     "(line:4 col:3) Must assign a value!"},
    {"an argument of no value",
     [] {
       // A method f with one int formal, no locals and no statements. The call in main is checked
       // against this formal, and the missing return in f does not show up in the expected report.
       A_methodDecl f = A_MethodDecl(at(3, 3), A_Type(at(3, 10), A_intType, nullptr), str("f"),
                                     A_FormalList(A_Formal(at(3, 16), A_Type(at(3, 16), A_intType, nullptr), str("a")), nullptr),
                                     nullptr, nullptr);
       // The receiver is a new A, which spares the row a local variable. The argument is an
       // A_EscExp at column 20 around an unknown expression at column 22, and the expected column
       // 20 shows that the outer node is the one reported.
       A_exp call = A_CallExp(at(5, 10), A_NewObjExp(at(5, 10), str("A")), str("f"),
                              A_ExpList(A_EscExp(at(5, 20), nullptr, unknownExp(5, 22)), nullptr));
       // A_Putnum turns the call into a statement, since main takes a statement list.
       return progWith(nullptr, A_StmList(A_Putnum(at(5, 3), call), nullptr), oneClass(nullptr, A_MethodDeclList(f, nullptr)));
     },
     "(line:5 col:20) Wrong Exp Call!"},
    {"a missing argument cell",
     [] {
       // The same one-formal method as in the row above, so that a call with one argument cell has
       // the right number of arguments.
       A_methodDecl f = A_MethodDecl(at(3, 3), A_Type(at(3, 10), A_intType, nullptr), str("f"),
                                     A_FormalList(A_Formal(at(3, 16), A_Type(at(3, 16), A_intType, nullptr), str("a")), nullptr),
                                     nullptr, nullptr);
       A_stm call = A_CallStm(at(5, 3), A_NewObjExp(at(5, 3), str("A")), str("f"), A_ExpList(nullptr, nullptr));
       return progWith(nullptr, A_StmList(call, nullptr), oneClass(nullptr, A_MethodDeclList(f, nullptr)));
     },
     "(line:0 col:0) Bad usage of Ty_Field or A_Exp!"},
    {"no main method", [] { return A_Prog(at(1, 1), nullptr, nullptr); }, "(line:1 col:1) Missing main method!"},
};

// Takes TreeCase rows, so it cannot share a fixture with the source-based tests, whose parameter
// type is Case.
class SemantTreeErrors : public ::testing::TestWithParam<TreeCase> {};

TEST_P(SemantTreeErrors, ReportsTheFirstErrorAtItsPosition) {
  const TreeCase &c = GetParam();
  // The build call is part of the EXPECT_EXIT statement, so the tree is made in the child process,
  // right before it is analysed. Nothing is parsed here, so the null check of the source-based
  // tests has no counterpart.
  EXPECT_EXIT(analyse(c.build()), testing::ExitedWithCode(1), exactly(c.report)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(HandBuilt, SemantTreeErrors, testing::ValuesIn(kTreeCases));

}  // namespace
