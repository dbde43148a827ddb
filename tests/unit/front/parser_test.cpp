// The parser: tree shapes, positions, precedence, syntax errors, the limit of
// pending symbols and very deep left-associative chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "front/print_ast.h"
#include "front/print_src.h"
#include "front_test_util.h"
#include "support/util.h"

namespace {

// The main method's statements of "public int main(){ body }".
A_stmList mainBody(const std::string &body) {
  return parseText("public int main(){ " + body + " }")->mainMethod->stmList;
}

// The single statement of a main body.
A_stm onlyStm(const std::string &body) {
  A_stmList sl = mainBody(body);
  EXPECT_NE(sl, nullptr);
  EXPECT_EQ(sl->tail, nullptr);
  return sl->head;
}

// The single declaration of a main method's declarations.
A_varDecl onlyDecl(const std::string &decl) {
  A_varDeclList vdl = parseText("public int main(){ " + decl + " }")->mainMethod->varDeclList;
  EXPECT_NE(vdl, nullptr);
  EXPECT_EQ(vdl->tail, nullptr);
  return vdl->head;
}

// The listing of the statements of a main body (without the method's frame).
std::string listBody(const std::string &body) {
  A_stmList sl = mainBody(body);
  return capture([&](FILE *f) { printSRC_StmList(f, sl); });
}

void expectPos(A_pos p, int line, int col) {
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->line, line);
  EXPECT_EQ(p->col, col);
}

TEST(Parser, SmallestProgram) {
  A_prog p = parseText("public int main(){}");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, root);
  ASSERT_NE(p->mainMethod, nullptr);
  EXPECT_EQ(p->mainMethod->varDeclList, nullptr);
  EXPECT_EQ(p->mainMethod->stmList, nullptr);
  EXPECT_EQ(p->classDeclList, nullptr);
  // The program's position is a copy of the main method's.
  expectPos(p->pos, 1, 1);
  EXPECT_NE(p->pos, p->mainMethod->pos);
}

TEST(Parser, ConstantInitialisers) {
  for (const char *src : {"int x = -5;", "int x = - 5;"}) {
    A_varDecl d = onlyDecl(src);
    ASSERT_NE(d->initList, nullptr);
    EXPECT_EQ(d->initList->tail, nullptr);
    A_exp c = d->initList->head;
    EXPECT_EQ(c->kind, A_numConst);
    EXPECT_EQ(c->num, -5.0f);
    expectPos(c->pos, 1, 28);  // the `-`
  }
  // The declaration and its type share one position record.
  A_varDecl d = onlyDecl("float[] f = {1.5, -2, 3};");
  EXPECT_EQ(d->pos, d->type->pos);
  EXPECT_EQ(d->type->kind, A_floatArrType);
  int n = 0;
  for (A_expList l = d->initList; l; l = l->tail) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(d->initList->tail->head->num, -2.0f);
  // An empty brace list is no list at all; a minus zero keeps its sign.
  EXPECT_EQ(onlyDecl("int[] a = {};")->initList, nullptr);
  EXPECT_TRUE(std::signbit(onlyDecl("float z = -0;")->initList->head->num));
  A_varDecl c = onlyDecl("class Foo bar;");
  EXPECT_EQ(c->type->kind, A_idType);
  EXPECT_STREQ(c->type->className, "Foo");
  EXPECT_STREQ(c->id, "bar");
}

TEST(Parser, ParenthesesMoveThePositionOfTheInnerExpression) {
  A_stm s = onlyStm("x = (a + b);");
  EXPECT_EQ(s->right->kind, A_opExp);
  expectPos(s->right->pos, 1, 24);
  expectPos(s->right->left->pos, 1, 25);
  A_stm t = onlyStm("x = ((y));");
  EXPECT_EQ(t->right->kind, A_idExp);
  EXPECT_STREQ(t->right->id, "y");
  expectPos(t->right->pos, 1, 24);
  // The assignment's position is a copy of its left side's.
  A_stm u = onlyStm("(z) = 1;");
  expectPos(u->pos, 1, 20);
  EXPECT_NE(u->pos, u->left->pos);
}

TEST(Parser, StatementsStartingWithAnExpression) {
  A_stm call = onlyStm("a.f();");
  EXPECT_EQ(call->kind, A_callStm);
  EXPECT_STREQ(call->fun, "f");
  EXPECT_EQ(call->args, nullptr);
  A_stm chained = onlyStm("a.f(1, 2).g();");
  EXPECT_EQ(chained->kind, A_callStm);
  EXPECT_STREQ(chained->fun, "g");
  EXPECT_EQ(chained->obj->kind, A_callExp);
  EXPECT_EQ(chained->obj->args->tail->head->num, 2.0f);
  A_stm assign = onlyStm("a.f() = 1;");
  EXPECT_EQ(assign->kind, A_assignStm);
  EXPECT_EQ(assign->left->kind, A_callExp);
  A_stm init = onlyStm("a.b[] = {1, x};");
  EXPECT_EQ(init->kind, A_arrayInit);
  EXPECT_EQ(init->arr->kind, A_classVarExp);
  EXPECT_EQ(init->initList->tail->head->kind, A_idExp);
  A_stm put = onlyStm("putarray(n, a);");
  EXPECT_STREQ(put->count->id, "n");
  EXPECT_STREQ(put->array->id, "a");
}

TEST(Parser, DanglingElseAndEmptyWhile) {
  A_stm s = onlyStm("if (a) if (b) x = 1; else x = 2;");
  EXPECT_EQ(s->elseStm, nullptr);
  ASSERT_EQ(s->thenStm->kind, A_ifStm);
  EXPECT_NE(s->thenStm->elseStm, nullptr);
  A_stm w = onlyStm("while (x);");
  EXPECT_EQ(w->kind, A_whileStm);
  EXPECT_EQ(w->body, nullptr);
}

TEST(Parser, PrecedenceAndAssociativity) {
  struct Case {
    const char *exp, *listing;
  };
  const Case cases[] = {
      {"a || b && c", "(a||(b&&c))"},
      {"a && b || c", "((a&&b)||c)"},
      {"a < b == c < d", "((a<b)==(c<d))"},
      {"a != b <= c", "(a!=(b<=c))"},
      {"a - b - c", "((a-b)-c)"},
      {"a / b * c", "((a/b)*c)"},
      {"a + b * c - d", "((a+(b*c))-d)"},
      {"-a * b", "(-a*b)"},
      {"!a == b", "(!(a)==b)"},
      {"-a.b[1]", "-a.b[1]"},
      {"a < b < c", "((a<b)<c)"},
      {"a >= b > c", "((a>=b)>c)"},
      {"- - a", "--a"},
      {"a.f(b + c, d).g[e]", "a.f((b+c), d).g[e]"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(listBody(std::string("x = ") + c.exp + ";"), std::string("x=") + c.listing + ";\n")
        << c.exp;
  // -a.b[1] is a minus around the index around the field.
  A_exp e = onlyStm("x = -a.b[1];")->right;
  ASSERT_EQ(e->kind, A_minusExp);
  ASSERT_EQ(e->exp->kind, A_arrayExp);
  EXPECT_EQ(e->exp->arr->kind, A_classVarExp);
}

TEST(Parser, ClassesMethodsAndFormals) {
  A_prog p = parseText(
      "public int main(){}\n"
      "public class A { int f; public int m() {} }\n"
      "public class B extends A {\n"
      "  public class A g(int a, float[] b, class A c) { int z; return c; } }");
  A_classDecl a = p->classDeclList->head;
  A_classDecl b = p->classDeclList->tail->head;
  EXPECT_EQ(p->classDeclList->tail->tail, nullptr);
  EXPECT_STREQ(a->id, "A");
  EXPECT_EQ(a->parentId, nullptr);
  EXPECT_STREQ(b->parentId, "A");
  A_methodDecl g = b->methodDeclList->head;
  EXPECT_EQ(g->retType->kind, A_idType);
  expectPos(g->pos, 4, 3);
  A_formalList fl = g->formalList;
  EXPECT_EQ(fl->head->type->kind, A_intType);
  EXPECT_EQ(fl->tail->head->type->kind, A_floatArrType);
  EXPECT_STREQ(fl->tail->tail->head->id, "c");
  // A formal's position is a copy of its type's.
  expectPos(fl->tail->head->pos, 4, 27);
  EXPECT_NE(fl->tail->head->pos, fl->tail->head->type->pos);
  EXPECT_NE(g->varDeclList, nullptr);
  EXPECT_EQ(g->stmList->head->kind, A_return);
}

// Parses src in a child process and expects the positioned message on
// standard error with exit status 1.
void expectSyntaxError(const std::string &src, const std::string &message) {
  EXPECT_EXIT(parseText(src), testing::ExitedWithCode(1), "^" + message + "\n$") << src;
}

TEST(ParserDeathTest, SyntaxErrorsArePositionedAfterTheOffendingToken) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *src, *message;
  };
  const Case cases[] = {
      {"public int main() {\n  if (a)\n    else x = 1;\n}", "\\(line:3 col:9\\) syntax error"},
      {"public int main() { int x = 2 + 3; }", "\\(line:1 col:32\\) syntax error"},
      {"public int main() { int a, b; }", "\\(line:1 col:27\\) syntax error"},
      {"public int main() { x = a.length; }", "\\(line:1 col:33\\) syntax error"},
      {"public int main() { int main; }", "\\(line:1 col:29\\) syntax error"},
      {"public int main() { x = 1; int y; }", "\\(line:1 col:31\\) syntax error"},
      {"public class A {} public int main() {}", "\\(line:1 col:13\\) syntax error"},
      {"public int main() {} public class A { int m() {} }", "\\(line:1 col:45\\) syntax error"},
      {"public int main() {", "\\(line:1 col:20\\) syntax error"},
      {"", "\\(line:1 col:1\\) syntax error"},
      {"public int main() { /* unterminated\n", "\\(line:2 col:1\\) syntax error"},
  };
  for (const Case &c : cases) expectSyntaxError(c.src, c.message);
}

// A main method whose body is n statements `x = 1;`.
std::string manyStatements(int n) {
  std::string s = "public int main() {\n";
  for (int i = 0; i < n; ++i) s += "x = 1;\n";
  return s + "}\n";
}

TEST(ParserDeathTest, PendingSymbolLimit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int n = 0;
  for (A_stmList l = parseText(manyStatements(9988))->mainMethod->stmList; l; l = l->tail) ++n;
  EXPECT_EQ(n, 9988);
  expectSyntaxError(manyStatements(9989), "\\(line:9990 col:7\\) memory exhausted");
}

// Parses text and writes both documents, all on a large stack; returns the
// listing and the last 64 bytes of the XML document (which may be huge).
void parseAndWrite(const std::string &text, std::string &listing, std::string &xmlTail) {
  U_runWithLargeStack([&] {
    A_prog p = parseText(text);
    listing = capture([&](FILE *f) { printSRC_Prog(f, p); });
    FILE *f = std::tmpfile();
    printAST_Prog(f, p);
    long size = std::ftell(f);
    long from = size > 64 ? size - 64 : 0;
    std::fseek(f, from, SEEK_SET);
    xmlTail.assign(static_cast<size_t>(size - from), '\0');
    xmlTail.resize(std::fread(xmlTail.data(), 1, xmlTail.size(), f));
    std::fclose(f);
    return 0;
  });
}

TEST(Parser, MillionDeepLeftChains) {
  const int n = 1000000;
  struct Case {
    std::string first, step;
    bool parenthesised;
  };
  const Case cases[] = {{"a", "+a", true}, {"a", ".b", false}, {"a", "[1]", false}};
  for (const Case &c : cases) {
    std::string exp = c.first;
    for (int i = 1; i < n; ++i) exp += c.step;
    std::string listing, xml;
    parseAndWrite("public int main(){ x = " + exp + "; }", listing, xml);
    std::string want = exp;
    if (c.parenthesised) {
      want = std::string(n - 1, '(') + c.first;
      for (int i = 1; i < n; ++i) want += c.step + ")";
    }
    EXPECT_EQ(listing, "public int main () {\nx=" + want + ";\n}\n") << c.step;
    const std::string tail = "</right>\n</assign>\n</stmList>\n</main>\n</Program>\n";
    EXPECT_TRUE(xml.ends_with(tail)) << c.step;
  }
}

TEST(Parser, LargeProgramsParseInLinearTime) {
  // 100,000 lines: 20 blocks of 5,000 statements each (a block ends its list).
  std::string text = "public int main() {\n";
  for (int b = 0; b < 20; ++b) {
    text += "{\n";
    for (int i = 0; i < 4998; ++i) text += "a[i] = b.c(i, 2.5) + -d * (e - 1);\n";
    text += "}\n";
  }
  text += "}\n";
  auto start = std::chrono::steady_clock::now();
  std::string listing, xml;
  parseAndWrite(text, listing, xml);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 2 + 20 * 5000);
  // Generous enough for a sanitizer build; a quadratic pass would take minutes.
  EXPECT_LT(seconds, 20.0);
}

}  // namespace
