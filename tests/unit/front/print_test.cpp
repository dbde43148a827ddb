// The two writers: the listing of each construct, the number format, and the
// texts written for nodes of a wrong or unknown kind.
#include <gtest/gtest.h>

#include <cmath>

#include "front/print_ast.h"
#include "front/print_src.h"
#include "front_test_util.h"

namespace {

// The listing of a whole program.
std::string listing(const std::string &src) {
  // The source is parsed before the capture starts, so the returned text holds only what
  // printSRC_Prog writes for the finished tree.
  A_prog p = parseText(src);
  return capture([&](FILE *f) { printSRC_Prog(f, p); });
}

// Each row is parsed from real source and listed again, so the rows pin down how the listing
// normalises its input. Binary operations get their own parentheses: `a = b + c * 2;` comes back
// as `a=(b+(c*2));`. An empty brace list vanishes from a declaration, because the tree holds no
// list for it, while the statement `a[] = {};` keeps its braces.
TEST(PrintSrc, ListingOfEachConstruct) {
  struct Case {
    const char *src, *listing;
  };
  // Statements and declarations are listed inside the main method's frame.
  const Case inMain[] = {
      {"a = b + c * 2;", "a=(b+(c*2));\n"},
      {"a = (b + c) * 2;", "a=((b+c)*2);\n"},
      {"if (a < 1) x = 1; else { x = 2; }", "if ((a<1))\nx=1;\nelse\n{\nx=2;\n}\n"},
      {"while (i > 0);", "while ((i>0));\n"},
      {"while (i > 0) { i = i - 1; break; continue; }",
       "while ((i>0))\n{\ni=(i-1);\nbreak;\ncontinue;\n}\n"},
      {"float f = 1.5;", "float f=1.500000;\n"},
      {"int x = -5;", "int x=-5;\n"},
      {"int[] a = {1, 2, 3};", "int[] a={1, 2, 3};\n"},
      {"int[] a = {};", "int[] a;\n"},
      {"float[] b = {-0.5};", "float[] b={-0.500000};\n"},
      {"class C c;", "class C c;\n"},
      {"x = -y;", "x=-y;\n"},
      {"x = !(a && b);", "x=!((a&&b));\n"},
      {"x = ({ y = 1; } y);", "x=({y=1;\n} y);\n"},
      {"x = ({ } y);", "x=({} y);\n"},
      {"a[] = {};", "a[]={};\n"},
      {"a[] = {1, b};", "a[]={1, b};\n"},
      {"o.m();", "o.m();\n"},
      {"o.m(1, p.q(2)).r = this;", "o.m(1, p.q(2)).r=this;\n"},
      {"putarray(n, a);", "putarray(n, a);\n"},
      {"putnum(getnum()); putch(getch()); x = getarray(a);",
       "putnum(getnum());\nputch(getch());\nx=getarray(a);\n"},
      {"starttime(); stoptime(); return length(a);",
       "starttime();\nstoptime();\nreturn length(a);\n"},
      {"a = new int[n]; b = new float[2]; c = new C(); d = true || false;",
       "a=new int[n];\nb=new float[2];\nc=new C();\nd=(true||false);\n"},
  };
  // The frame is added here, so a row names only its own lines. The source frame has no space
  // before the parentheses of main but the listed one does, and each statement ends its own line,
  // so a row with three statements expects three lines.
  for (const Case &c : inMain)
    EXPECT_EQ(listing(std::string("public int main(){ ") + c.src + " }"),
              std::string("public int main () {\n") + c.listing + "}\n")
        << c.src;
  // Classes and methods follow the main method.
  const Case classes[] = {
      {"public class C { public class C make(int n, float[] v) { return new C(); } }",
       "public class C {\npublic class C make(int n, float[] v) {\nreturn new C();\n}\n}\n"},
      {"public class D extends C { }", "public class D extends C {\n}\n"},
      {"public class E { int[] f; public float g(class E e) { float h; h = e.f[0]; } }",
       "public class E {\nint[] f;\npublic float g(class E e) {\nfloat h;\nh=e.f[0];\n}\n}\n"},
  };
  // A program must begin with its main method, so an empty one is put before each class. It lists
  // as two lines, and the class text follows directly with no blank line between.
  for (const Case &c : classes)
    EXPECT_EQ(listing(std::string("public int main(){} ") + c.src),
              std::string("public int main () {\n}\n") + c.listing)
        << c.src;
  // With neither declarations nor statements, nothing at all stands between the two lines of the
  // frame.
  EXPECT_EQ(listing("public int main(){}"), "public int main () {\n}\n");
}

// A whole value that fits a 32-bit int is written without decimals; other finite values get six
// decimals, and the infinities are written as words.
TEST(PrintAst, NumberFormat) {
  struct Case {
    float v;
    const char *text;
  };
  // The rows sit on both sides of the int range. 2147483648 is one more than the largest int, so
  // it is written with decimals, while -2147483648 is the smallest int and is written whole. Minus
  // zero takes the whole-number form and loses its sign there, giving `0`.
  const Case cases[] = {
      {3.0f, "3"},
      {-5.0f, "-5"},
      {2.5f, "2.500000"},
      {0.1f, "0.100000"},
      {-0.0f, "0"},
      {3000000000.0f, "3000000000.000000"},
      {2147483648.0f, "2147483648.000000"},
      {-2147483648.0f, "-2147483648"},
      {16777216.0f, "16777216"},
      {-0.5f, "-0.500000"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const Case &c : cases) {
    // The same value goes through the number writer alone, then through the listing and the XML of
    // a constant node. All three must give the same text, so a change of format in just one of
    // them fails here.
    EXPECT_EQ(capture([&](FILE *f) { printAST_Number(f, c.v); }), c.text) << c.v;
    // Line and column differ, so the XML expected below would also show the two being swapped.
    A_exp num = A_NumConst(A_Pos(1, 2), c.v);
    EXPECT_EQ(capture([&](FILE *f) { printSRC_Exp(f, num); }), c.text) << c.v;
    EXPECT_EQ(capture([&](FILE *f) { printAST_Exp(f, num); }),
              std::string("<num>\n<pos><line>1</line><col>2</col></pos>\n<value>") + c.text +
                  "</value></num>\n");
  }
}

// Both writers write the same message for a node handed to the wrong writer.
TEST(Printers, WrongKindMessages) {
  A_pos p = A_Pos(1, 1);
  // A break is the wrong kind for every row of the statement table. The break writers therefore
  // cannot be in that table and are tried after the loop with a continue statement.
  A_stm brk = A_Break(p);
  // The identifier plays the same part for the expression table, which is why the identifier
  // writers are tried separately with a `this` node.
  A_exp id = A_IdExp(p, String("v"));
  struct StmCase {
    void (*ast)(FILE *, A_stm);
    void (*src)(FILE *, A_stm);
    const char *message;
  };
  // Each row pairs the two writers of one kind with a single message. The texts are compared
  // exactly, including the article and the newline, so both writers have to change together with
  // the row.
  const StmCase stms[] = {
      {printAST_NestedStm, printSRC_NestedStm, "Not a nested stm!\n"},
      {printAST_IfStm, printSRC_IfStm, "Not a if stm!\n"},
      {printAST_WhileStm, printSRC_WhileStm, "Not a while stm!\n"},
      {printAST_AssignStm, printSRC_AssignStm, "Not an assign stm!\n"},
      {printAST_ArrayInit, printSRC_ArrayInit, "Not an array init stm!\n"},
      {printAST_CallStm, printSRC_CallStm, "Not a call stm!\n"},
      {printAST_Continue, printSRC_Continue, "Not a continue stm!\n"},
      {printAST_Return, printSRC_Return, "Not a return stm!\n"},
      {printAST_Putnum, printSRC_Putnum, "Not a putnum stm!\n"},
      {printAST_Putarray, printSRC_Putarray, "Not a putarray stm!\n"},
      {printAST_Putch, printSRC_Putch, "Not a putch stm!\n"},
      {printAST_Starttime, printSRC_Starttime, "Not a starttime stm!\n"},
      {printAST_Stoptime, printSRC_Stoptime, "Not a stoptime stm!\n"},
  };
  for (const StmCase &c : stms) {
    // The message must be the whole output: a writer that put out an opening tag or keyword before
    // looking at the kind would fail here.
    EXPECT_EQ(capture([&](FILE *f) { c.ast(f, brk); }), c.message);
    EXPECT_EQ(capture([&](FILE *f) { c.src(f, brk); }), c.message);
  }
  EXPECT_EQ(capture([&](FILE *f) { printAST_Break(f, A_Continue(p)); }), "Not a break stm!\n");
  EXPECT_EQ(capture([&](FILE *f) { printSRC_Break(f, A_Continue(p)); }), "Not a break stm!\n");

  struct ExpCase {
    void (*ast)(FILE *, A_exp);
    void (*src)(FILE *, A_exp);
    const char *message;
  };
  const ExpCase exps[] = {
      {printAST_CallExp, printSRC_CallExp, "Not Call exp!\n"},
      {printAST_ClassVarExp, printSRC_ClassVarExp, "Not classVar exp!\n"},
      {printAST_BoolConst, printSRC_BoolConst, "Not Bool constant!\n"},
      {printAST_NumConst, printSRC_NumConst, "Not Num constant!\n"},
      {printAST_ThisExp, printSRC_ThisExp, "Not This exp!\n"},
      {printAST_LengthExp, printSRC_LengthExp, "Not length exp!\n"},
      {printAST_NewIntArrExp, printSRC_NewIntArrExp, "Not NewIntArray Exp!\n"},
      {printAST_NewFloatArrExp, printSRC_NewFloatArrExp, "Not NewFloatArray Exp!\n"},
      {printAST_NewObjExp, printSRC_NewObjExp, "Not newObj exp!\n"},
      {printAST_NotExp, printSRC_NotExp, "Not Not exp!\n"},
      {printAST_MinusExp, printSRC_MinusExp, "Not Minus exp!\n"},
      {printAST_EscExp, printSRC_EscExp, "Not Esc exp!\n"},
      {printAST_Getnum, printSRC_Getnum, "Not getnum exp!\n"},
      {printAST_Getch, printSRC_Getch, "Not getch exp!\n"},
      {printAST_Getarray, printSRC_Getarray, "Not getarray exp!\n"},
  };
  for (const ExpCase &c : exps) {
    EXPECT_EQ(capture([&](FILE *f) { c.ast(f, id); }), c.message);
    EXPECT_EQ(capture([&](FILE *f) { c.src(f, id); }), c.message);
  }
  A_exp th = A_ThisExp(p);
  EXPECT_EQ(capture([&](FILE *f) { printAST_IdExp(f, th); }), "Not ID exp!\n");
  EXPECT_EQ(capture([&](FILE *f) { printSRC_IdExp(f, th); }), "Not ID exp!\n");
  // The operation and index writers do not check the kind.
  EXPECT_EQ(capture([&](FILE *f) { printSRC_ArrayExp(f, id); }), "[]");
}

TEST(Printers, UnknownKindsAndBadInitialisers) {
  A_pos p = A_Pos(4, 2);
  A_stm badStm = A_Break(p);
  // The node is built as a valid break and its kind is overwritten afterwards, since A_Break takes
  // no kind. The number must be one that the writers' choice of kinds does not handle; if a kind
  // is ever added with the number 14, this value has to move.
  badStm->kind = static_cast<A_stmKind>(14);
  A_exp badExp = A_ThisExp(p);
  badExp->kind = static_cast<A_expKind>(18);
  // A_Type takes the kind as an argument, so the unknown number can be passed in directly.
  A_type badType = A_Type(p, static_cast<A_typeKind>(5), nullptr);
  // Both writers have the same signature, so one loop can call them in turn. The three messages
  // end differently: this one has no newline, the expression message has one, and the type message
  // ends in a space.
  for (auto stm : {printAST_Stm, printSRC_Stm})
    EXPECT_EQ(capture([&](FILE *f) { stm(f, badStm); }), "Unknown statement kind!");
  for (auto exp : {printAST_Exp, printSRC_Exp})
    EXPECT_EQ(capture([&](FILE *f) { exp(f, badExp); }), "Unknown expression kind!\n");
  for (auto type : {printAST_Type, printSRC_Type})
    EXPECT_EQ(capture([&](FILE *f) { type(f, badType); }), "Unknown data type! ");

  A_exp a = A_IdExp(A_Pos(1, 1), String("a"));
  A_exp b = A_IdExp(A_Pos(1, 5), String("b"));
  // An operator number without a text still leaves a well-formed node. The listing puts the
  // operands side by side, giving `(ab)`, and the XML keeps an empty op element between them.
  A_exp op = A_OpExp(A_Pos(1, 1), a, static_cast<A_binop>(12), b);
  EXPECT_EQ(capture([&](FILE *f) { printSRC_Exp(f, op); }), "(ab)");
  // Only the operator element matters here, so the output is searched for it and the operands' XML
  // is not spelled out.
  EXPECT_NE(capture([&](FILE *f) { printAST_Exp(f, op); }).find("<op></op>\n"), std::string::npos);

  // A scalar with several values writes the first and a note; a class-typed
  // variable with values writes only a note.
  A_expList two = A_ExpList(A_NumConst(p, 1), A_ExpList(A_NumConst(p, 2), nullptr));
  // Both declarations share the list holding 1 and 2, so the difference between the outputs below
  // comes from the declared type alone.
  A_varDecl scalar = A_VarDecl(p, A_Type(p, A_intType, nullptr), String("s"), two);
  A_varDecl object = A_VarDecl(p, A_Type(p, A_idType, String("C")), String("o"), two);
  // The value 1 is written, then the note with its own newline, which pushes the closing semicolon
  // onto a line by itself. The value 2 appears nowhere.
  EXPECT_EQ(capture([&](FILE *f) { printSRC_VarDecl(f, scalar); }),
            "int s=1: Initialize an integer with an array?!\n;\n");
  EXPECT_EQ(capture([&](FILE *f) { printSRC_VarDecl(f, object); }),
            "class C o: Initialize non array?!\n;\n");
  // In the XML the note comes after the closing initValue tag, as plain text outside any element
  // of the declaration. The class-typed variable below gets no initValue element at all.
  EXPECT_EQ(capture([&](FILE *f) { printAST_VarDecl(f, scalar); }),
            "<pos><line>4</line><col>2</col></pos>\n<Type>\nint</Type>\n<id>s</id><initValue><num>\n"
            "<pos><line>4</line><col>2</col></pos>\n<value>1</value></num>\n</initValue>"
            ": Initialize an integer with an array?!\n");
  EXPECT_EQ(capture([&](FILE *f) { printAST_VarDecl(f, object); }),
            "<pos><line>4</line><col>2</col></pos>\n<Type>\nclass C</Type>\n<id>o</id>"
            ": Initialize non array?!\n");

  // A program without a main method, and null nodes, which write nothing.
  A_prog noMain = A_Prog(A_Pos(1, 1), nullptr, nullptr);
  // The listing consists of the error line alone, while the XML writer still writes its header,
  // the position and the closing Program tag around the same message.
  EXPECT_EQ(capture([&](FILE *f) { printSRC_Prog(f, noMain); }), "Error: There's no main class!\n");
  EXPECT_EQ(capture([&](FILE *f) { printAST_Prog(f, noMain); }),
            "<?xml version=\"1.0\"?>\n<Program>\n<pos><line>1</line><col>1</col></pos>\n"
            "Error: There's no main class!\n</Program>\n");
  // All six calls write to one capture, so a single empty result covers them together. The last
  // call gets a real position, not null: the listing carries no positions, so printSRC_Pos writes
  // nothing even then.
  EXPECT_EQ(capture([&](FILE *f) {
              printAST_Stm(f, nullptr);
              printAST_Exp(f, nullptr);
              printSRC_Stm(f, nullptr);
              printSRC_Exp(f, nullptr);
              printAST_Pos(f, nullptr);
              printSRC_Pos(f, p);
            }),
            "");
}

}  // namespace
