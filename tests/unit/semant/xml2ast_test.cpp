// The AST XML reader: documents in the writer's format read back into the
// same tree (checked by writing the tree again), the reader's own rules,
// malformed documents ending the run with one message, and deep input.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/print_ast.h"
#include "semant/xml2ast.h"
#include "support/util.h"
#include "xml/lxml.h"

namespace {

using Strings = std::vector<std::string>;

// The pieces of the AST document format, as the writer produces them.
std::string P(int line, int col) {
  return "<pos><line>" + std::to_string(line) + "</line><col>" + std::to_string(col) + "</col></pos>\n";
}
std::string wrap(const std::string &tag, const std::string &inner) {
  return "<" + tag + ">\n" + inner + "</" + tag + ">\n";
}
std::string num(int l, int c, const std::string &v) { return "<num>\n" + P(l, c) + "<value>" + v + "</value></num>\n"; }
std::string id(int l, int c, const std::string &name) { return "<id>\n" + P(l, c) + "<string>" + name + "</string></id>\n"; }
std::string leaf(const std::string &tag, int l, int c) { return wrap(tag, P(l, c)); }
std::string unary(const std::string &tag, int l, int c, const std::string &e) { return wrap(tag, P(l, c) + e); }
std::string op(int l, int c, const std::string &a, const std::string &name, const std::string &b) {
  return "<opExp>\n" + P(l, c) + "<left>\n" + a + "</left>\n<op>" + name + "</op>\n<right>\n" + b +
         "</right>\n</opExp>\n";
}
// A nested list: each cell holds its item, then the rest.
std::string nested(const std::string &tag, const Strings &items, size_t i = 0) {
  if (i == items.size()) return "";
  return "<" + tag + ">\n" + items[i] + nested(tag, items, i + 1) + "</" + tag + ">\n";
}
std::string stms(const Strings &s) { return nested("stmList", s); }
std::string exps(const Strings &e) { return nested("expList", e); }
// A declaration list: "<L>\n<I>\n" item "</I>" (with tail) rest "</L>\n".
std::string decls(const std::string &list, const std::string &item, const std::string &itemEnd, const Strings &d,
                  size_t i = 0) {
  if (i == d.size()) return "";
  return "<" + list + ">\n<" + item + ">\n" + d[i] + "</" + item + ">" + itemEnd + decls(list, item, itemEnd, d, i + 1) +
         "</" + list + ">\n";
}
std::string varDecls(const Strings &d) { return decls("varDeclList", "varDecl", "\n", d); }
std::string formals(const Strings &d) { return decls("formalList", "formal", "", d); }
std::string methods(const Strings &d) { return decls("methodDeclList", "methodDecl", "\n", d); }
std::string classes(const Strings &d) { return decls("classDeclList", "classDecl", "\n", d); }
std::string varDecl(int l, int c, const std::string &type, const std::string &name, const std::string &init = "") {
  return P(l, c) + "<Type>\n" + type + "</Type>\n<id>" + name + "</id>" + init;
}
std::string document(const std::string &mainBody, const std::string &classList = "") {
  return "<?xml version=\"1.0\"?>\n<Program>\n" + P(1, 1) + wrap("main", P(1, 1) + mainBody) + classList +
         "</Program>\n";
}

// The top-level element of an XML text, loaded through a scratch file.
XMLNode *loadXml(const std::string &text) {
  char path[] = "/tmp/ast_test_XXXXXX";
  int fd = mkstemp(path);
  FILE *f = fdopen(fd, "w");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  XMLDocument *doc = new XMLDocument{};
  bool ok = XMLDocument_load(doc, path);
  remove(path);
  if (!ok || doc->root->children.count == 0) return nullptr;
  return XMLNode_child(doc->root, 0);
}

// The program read from a document text through its tree.
A_prog readAst(const std::string &text) { return xmlprog(loadXml(text)); }

// A scratch file holding text, removed with this object.
struct ScratchFile {
  explicit ScratchFile(const std::string &text) {
    char name[] = "/tmp/ast_file_XXXXXX";
    int fd = mkstemp(name);
    FILE *f = fdopen(fd, "w");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    path = name;
  }
  ~ScratchFile() { remove(path.c_str()); }
  std::string path;
};

// The program read from a document text as a file, a part at a time (each
// part straight from its bytes when it has the writer's shape).
A_prog readFile(const std::string &text) { return xmlprogfile(ScratchFile(text).path); }

// The program read from a document text as irbuild reads it: the classes'
// declarations first, then each class's bodies again.
A_prog readBodiesAgain(const std::string &text) {
  ScratchFile file(text);
  AST_BodyReader reader;
  A_prog p = reader.open(file.path);
  if (p == nullptr) return nullptr;
  for (A_classDeclList l = p->classDeclList; l; l = l->tail)
    if (l->head) reader.load(l->head);
  return p;
}

// What the AST writer writes for a program.
std::string written(A_prog p) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  printAST_Prog(out, p);
  fclose(out);
  std::string text(buf, size);
  free(buf);
  return text;
}

// A document that uses every statement, expression, type and declaration
// form of the format.
std::string everyForm() {
  std::string x = id(9, 3, "x");
  std::string esc = "<escExp>\n" + P(12, 5) + stms({wrap("putch", P(12, 8) + num(12, 14, "65"))}) + id(12, 19, "x") +
                    "</escExp>\n";
  Strings mainStms = {
      "<assign>\n<left>\n" + x + "</left>\n<right>\n" +
          op(9, 7, num(9, 7, "2.500000"), "TIMES", unary("minusExp", 9, 13, id(9, 14, "a"))) + "</right>\n</assign>\n",
      "<if>\n" + P(10, 3) + op(10, 7, id(10, 7, "a"), "LESS THAN OR EQUAL TO", num(10, 12, "3")) +
          wrap("then", leaf("break", 10, 15)) + wrap("else", leaf("continue", 10, 27)) + "</if>\n",
      "<while>\n" + P(11, 3) + wrap("cond", leaf("true", 11, 10)) +
          wrap("nestedStm", P(11, 16) + stms({leaf("starttime", 11, 18), leaf("stoptime", 11, 31)})) + "</while>\n",
      "<while>\n" + P(11, 40) + wrap("cond", unary("notExp", 11, 47, leaf("false", 11, 48))) + "</while>\n",
      "<arrayInit>\n" + P(12, 3) + "<left>" + id(12, 3, "f") + "</left>\n" +
          wrap("right", exps({num(12, 11, "1"), esc})) + "</arrayInit>\n",
      "<call>\n" + P(13, 3) + wrap("obj", "<newObj>\n" + P(13, 3) + "<id>Point</id></newObj>\n") +
          "<fun>\nmove</fun>\n" + wrap("args", exps({unary("getarray", 13, 20, id(13, 29, "f"))})) + "</call>\n",
      "<call>\n" + P(14, 3) + wrap("obj", id(14, 3, "p")) + "<fun>\nreset</fun>\n<args>\n</args>\n</call>\n",
      unary("putnum", 15, 3, unary("lengthOf", 15, 10, unary("newFloat", 15, 17, leaf("getnum", 15, 27)))),
      "<putarray>\n" + P(16, 3) + wrap("arr", num(16, 12, "4")) +
          wrap("length", unary("newInt", 16, 15, leaf("getch", 16, 23))) + "</putarray>\n",
      unary("return", 17, 3,
            "<arrExp>\n" + P(17, 10) + wrap("arr", id(17, 10, "f")) + wrap("index", num(17, 12, "0")) + "</arrExp>\n"),
      "<return>\n" + P(18, 3) + "</return>\n",
  };
  std::string mainBody =
      varDecls({varDecl(2, 3, "int", "a", "<initValue>" + num(2, 11, "1") + "</initValue>"),
                varDecl(3, 3, "float[]", "f", wrap("initValueList", exps({num(3, 16, "1.500000"), num(3, 21, "-2")}))),
                varDecl(4, 3, "class Point", "p"), varDecl(5, 3, "int[]", "e")}) +
      stms(mainStms);
  std::string call = "<callExp>\n" + P(22, 12) + wrap("obj", leaf("this", 22, 12)) + "<fun>\nget</fun>\n" +
                     wrap("par", exps({num(22, 21, "1"), id(22, 24, "y")})) + "</callExp>\n";
  std::string field = "<classVarExp>\n" + P(23, 12) + wrap("obj", leaf("this", 23, 12)) + "<var>\nv</var>\n" +
                      "</classVarExp>\n";
  std::string move = P(20, 3) + "<type>\nfloat</type>\n<name>\nmove</name>\n" +
                     formals({P(20, 14) + "<type>\nint[]</type>\n<id>y</id>\n",
                              P(20, 21) + "<type>\nclass Point</type>\n<id>q</id>\n"}) +
                     varDecls({varDecl(21, 5, "float", "z", "<initValue>" + num(21, 15, "0.100000") + "</initValue>")}) +
                     stms({unary("return", 22, 5, call), unary("putnum", 23, 5, field)});
  std::string reset = P(25, 3) + "<type>\nint</type>\n<name>\nreset</name>\n";
  std::string point = P(19, 1) + "<className>Point</className>\n<extends>Base</extends>\n" +
                      varDecls({varDecl(19, 20, "int", "v")}) + methods({move, reset});
  std::string base = P(26, 1) + "<className>Base</className>\n";
  return document(mainBody, classes({point, base}));
}

TEST(Xml2Ast, WriterFormatReadsBackIntoTheSameTree) {
  std::string doc = everyForm();
  A_prog p = readAst(doc);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(written(p), doc);
}

TEST(Xml2Ast, FieldsTheWriterCannotShow) {
  A_prog p = readAst(everyForm());
  A_stmList s = p->mainMethod->stmList;
  // The assignment takes the position of its left expression.
  A_stm assign = s->head;
  ASSERT_EQ(assign->kind, A_assignStm);
  EXPECT_EQ(assign->pos->line, 9);
  EXPECT_EQ(assign->pos->col, 3);
  EXPECT_NE(assign->pos, assign->left->pos);  // every node its own record
  // putarray: the element named arr is the count, length the array.
  A_stm put = s->tail->tail->tail->tail->tail->tail->tail->tail->head;
  ASSERT_EQ(put->kind, A_putarray);
  EXPECT_EQ(put->count->kind, A_numConst);
  EXPECT_EQ(put->count->num, 4.0f);
  EXPECT_EQ(put->array->kind, A_newIntArrExp);
  // A while with only pos and cond has no body; a bare return no value;
  // an empty args element no arguments.
  A_stm bare = s->tail->tail->tail->head;
  EXPECT_EQ(bare->kind, A_whileStm);
  EXPECT_EQ(bare->body, nullptr);
  A_stm lastReturn = s->tail->tail->tail->tail->tail->tail->tail->tail->tail->tail->head;
  EXPECT_EQ(lastReturn->kind, A_return);
  EXPECT_EQ(lastReturn->exp, nullptr);
  EXPECT_EQ(s->tail->tail->tail->tail->tail->tail->head->args, nullptr);
  // Types: a class type keeps its name; the type has a position record of its
  // own, read again from the declaration's pos element.
  A_varDecl pv = p->mainMethod->varDeclList->tail->tail->head;
  EXPECT_EQ(pv->type->kind, A_idType);
  EXPECT_STREQ(pv->type->className, "Point");
  EXPECT_EQ(pv->type->pos->line, 4);
  EXPECT_NE(pv->type->pos, pv->pos);
  // A method with only pos, type and name has no lists.
  A_methodDecl reset = p->classDeclList->head->methodDeclList->tail->head;
  EXPECT_STREQ(reset->id, "reset");
  EXPECT_EQ(reset->formalList, nullptr);
  EXPECT_EQ(reset->varDeclList, nullptr);
  EXPECT_EQ(reset->stmList, nullptr);
  EXPECT_EQ(p->classDeclList->tail->head->parentId, nullptr);
}

TEST(Xml2Ast, EveryWayOfReadingGivesTheSameTree) {
  // The writer's shape, read straight from the bytes, and shapes that are
  // read through the tree instead: noisy texts and tags the reader does not
  // know, repeated lists, type texts by prefix, initial values in either
  // order, and a comment, an attribute and an element out of its place.
  std::string m = P(3, 3) + "<type>\nint</type>\n<name>\nm</name>\n" + stms({leaf("break", 4, 3)}) +
                  stms({leaf("continue", 5, 3)});
  const std::string docs[] = {
      everyForm(),
      document(stms({"<putnum>\n<pos><line>\n+12\n</line><col>\t4</col></pos>\n<id>\n" + P(2, 9) +
                     "<string>\n na$me\n</string></id>\n</putnum>\n"})),
      document(stms({"<sleep>\n" + P(2, 3) + "</sleep>\n", unary("putch", 3, 3, leaf("random", 3, 9))})),
      document("", classes({P(2, 1) + "<className>C</className>\n" + methods({m})})),
      document(varDecls({varDecl(2, 3, "\nint[]x", "v"), varDecl(3, 3, "\tclass\n Q", "w")})),
      document(varDecls({varDecl(2, 3, "int[]", "a",
                                 wrap("initValueList", exps({num(2, 14, "1")})) + "<initValue>" + num(2, 20, "9") +
                                     "</initValue>")})),
      document(stms({unary("putnum", 2, 3, "<!-- c -->" + num(2, 9, "1"))}),
               classes({P(2, 1) + "<className k=\"v\">C</className>\n",
                        "<className>D</className>\n" + P(3, 1) + methods({m})})),
  };
  for (const std::string &doc : docs) {
    SCOPED_TRACE(doc);
    std::string tree = written(readAst(doc));
    EXPECT_EQ(written(readFile(doc)), tree);
    EXPECT_EQ(written(readBodiesAgain(doc)), tree);
  }
}

// The main method's first statement of a document whose main holds stm.
A_stm firstStm(const std::string &stm) { return readAst(document(stms({stm})))->mainMethod->stmList->head; }

TEST(Xml2Ast, LenientReading) {
  // Numbers: an integral text reads as that float; six decimals too small
  // to show reads as zero; characters outside the kept set are dropped.
  A_stm put = firstStm(unary("putnum", 2, 3, num(2, 10, "7")));
  EXPECT_EQ(put->exp->num, 7.0f);
  EXPECT_EQ(firstStm(unary("putnum", 2, 3, num(2, 10, "0.000000")))->exp->num, 0.0f);
  A_stm noisy = firstStm("<putnum>\n<pos><line>\n+12\n</line><col>\t4</col></pos>\n<id>\n" + P(2, 9) +
                         "<string>\n na$me\n</string></id>\n</putnum>\n");
  EXPECT_EQ(noisy->pos->line, 12);
  EXPECT_EQ(noisy->pos->col, 4);
  EXPECT_STREQ(noisy->exp->id, " name");
  // Unknown statement and expression tags give none; the list keeps the cell.
  A_prog p = readAst(document(stms({"<sleep>\n" + P(2, 3) + "</sleep>\n", unary("putch", 3, 3, leaf("random", 3, 9))})));
  EXPECT_EQ(p->mainMethod->stmList->head, nullptr);
  EXPECT_EQ(p->mainMethod->stmList->tail->head->exp, nullptr);
  // An escape expression without statements takes its value from child 1.
  A_stm esc = firstStm(unary("putnum", 2, 3, unary("escExp", 2, 10, num(2, 14, "5"))));
  EXPECT_EQ(esc->exp->stmList, nullptr);
  EXPECT_EQ(esc->exp->exp->num, 5.0f);
  // In a method, a repeated list counts by its last occurrence.
  std::string m = P(3, 3) + "<type>\nint</type>\n<name>\nm</name>\n" + stms({leaf("break", 4, 3)}) +
                  stms({leaf("continue", 5, 3)});
  A_prog c = readAst(document("", classes({P(2, 1) + "<className>C</className>\n" + methods({m})})));
  EXPECT_EQ(c->classDeclList->head->methodDeclList->head->stmList->head->kind, A_continue);
  EXPECT_EQ(c->classDeclList->head->parentId, nullptr);
}

TEST(Xml2Ast, TypeTextsByPrefixAndInitialValues) {
  // The array prefixes are tried before their element types; what follows a
  // built-in prefix is ignored, what follows "class " is the class name.
  struct Case {
    const char *text;
    A_typeKind kind;
    const char *className;
  } cases[] = {
      {"\nint[]", A_intArrType, nullptr},   {"\nint[]x", A_intArrType, nullptr},
      {"\nint", A_intType, nullptr},        {"\nintx", A_intType, nullptr},
      {"\nfloat[]", A_floatArrType, nullptr}, {"\nfloat[", A_floatType, nullptr},
      {"\nclass P t", A_idType, "P t"},     {"\tclass\n Q", A_idType, "Q"},
  };
  for (const Case &c : cases) {
    A_type t = readAst(document(varDecls({varDecl(2, 3, c.text, "v")})))->mainMethod->varDeclList->head->type;
    ASSERT_NE(t, nullptr) << c.text;
    EXPECT_EQ(t->kind, c.kind) << c.text;
    if (c.className)
      EXPECT_STREQ(t->className, c.className) << c.text;
    else
      EXPECT_EQ(t->className, nullptr) << c.text;
  }
  // An initValue wins over an initValueList, whichever comes first; an
  // initValueList without an expList gives no values.
  A_varDecl both = readAst(document(varDecls({varDecl(
                               2, 3, "int[]", "a",
                               wrap("initValueList", exps({num(2, 14, "1"), num(2, 17, "2")})) + "<initValue>" +
                                   num(2, 20, "9") + "</initValue>")})))
                       ->mainMethod->varDeclList->head;
  ASSERT_NE(both->initList, nullptr);
  EXPECT_EQ(both->initList->head->num, 9.0f);
  EXPECT_EQ(both->initList->tail, nullptr);
  A_varDecl empty = readAst(document(varDecls({varDecl(2, 3, "int[]", "a", wrap("initValueList", "<other/>\n"))})))
                        ->mainMethod->varDeclList->head;
  EXPECT_EQ(empty->initList, nullptr);
}

// Reads a document in a child process; it must end with status 1 and a
// message matching pattern.
void expectRejected(const std::string &doc, const std::string &pattern) {
  EXPECT_EXIT(readAst(doc), testing::ExitedWithCode(1), pattern) << doc;
}

TEST(Xml2AstDeathTest, MalformedDocumentsEndWithOneMessage) {
  struct Case {
    std::string doc;
    const char *message;
  } cases[] = {
      {"<Program>\n" + P(1, 1) + "</Program>\n", "^Malformed AST: element <Program> has no <main> element \\(at Program\\)\n$"},
      {"<Program>\n" + wrap("main", P(1, 1)) + "</Program>\n",
       "^Malformed AST: element <Program> has no <pos> element \\(at Program\\)\n$"},
      {document(stms({"<putnum>\n<pos><line>2</line></pos>\n" + num(2, 9, "1") + "</putnum>\n"})),
       "^Malformed AST: element <pos> has no <col> element \\(at Program/main/stmList/putnum/pos\\)\n$"},
      {document(stms({unary("putnum", 2, 3, "<num>\n" + P(2, 9) + "<value></value></num>\n")})),
       "^Malformed AST: element <value> has no text \\(at Program/main/stmList/putnum/num/value\\)\n$"},
      {document(stms({unary("putnum", 2, 3, op(2, 9, num(2, 9, "1"), "MODULO", num(2, 13, "2")))})),
       "^Malformed AST: unknown operator 'MODULO' in <op> \\(at Program/main/stmList/putnum/opExp/op\\)\n$"},
      {document(varDecls({varDecl(2, 3, "double", "d")})),
       "^Malformed AST: unknown type 'double' in <Type> \\(at Program/main/varDeclList/varDecl/Type\\)\n$"},
      {document("<varDeclList>\n<other/></varDeclList>\n"),
       "^Malformed AST: list element <varDeclList> has no <varDecl> item \\(at Program/main/varDeclList\\)\n$"},
      {document("<stmList>\n<stmList>\n" + leaf("break", 2, 3) + "</stmList>\n</stmList>\n"),
       "^Malformed AST: list element <stmList> has no statement \\(at Program/main/stmList\\)\n$"},
      {document(stms({"<if>\n" + P(2, 3) + leaf("true", 2, 7) + "</if>\n"})),
       "^Malformed AST: element <if> has no <then> element \\(at Program/main/stmList/if\\)\n$"},
      {document(stms({"<putch>\n" + P(2, 3) + "</putch>\n"})),
       "^Malformed AST: element <putch> has no child element number 2 \\(at Program/main/stmList/putch\\)\n$"},
      {document(stms({"<assign>\n<left>\n</left>\n<right>\n" + num(2, 7, "1") + "</right>\n</assign>\n"})),
       "^Malformed AST: element <left> has no child element number 1 \\(at Program/main/stmList/assign/left\\)\n$"},
      {document("", classes({P(2, 1)})),
       "^Malformed AST: element <classDecl> has no <className> element \\(at Program/classDeclList/classDecl\\)\n$"},
      {document(varDecls({varDecl(2, 3, "int", "a", "<initValue>" + id(2, 11, "b") + "</initValue>")})),
       "^Malformed AST: element <initValue> has no <num> element \\(at Program/main/varDeclList/varDecl/initValue\\)\n$"},
  };
  for (const Case &c : cases) {
    expectRejected(c.doc, c.message);
    // Read as a file, a part at a time: the same message.
    EXPECT_EXIT(readFile(c.doc), testing::ExitedWithCode(1), c.message) << c.doc;
  }
}

TEST(Xml2AstDeathTest, DocumentWithoutTopLevelElement) {
  EXPECT_EXIT(xmlprog(nullptr), testing::ExitedWithCode(1), "^Malformed AST: the document has no top-level element\n$");
}

// A main method whose one statement is putnum of depth nested minus
// expressions around inner.
std::string deepMinus(int depth, const std::string &inner) {
  std::string open = "<minusExp>\n" + P(2, 9);
  std::string text;
  text.reserve(static_cast<size_t>(depth) * (open.size() + 12) + 200);
  for (int i = 0; i < depth; i++) text += open;
  text += inner;
  for (int i = 0; i < depth; i++) text += "</minusExp>\n";
  return document(stms({unary("putnum", 2, 3, text)}));
}

// How many minus expressions read(doc) finds around the number of its one
// statement (-1 when something else is inside them), read on a large stack.
int minusDepth(A_prog (*read)(const std::string &), const std::string &doc) {
  return U_runWithLargeStack([&] {
    A_exp e = read(doc)->mainMethod->stmList->head->exp;
    int d = 0;
    for (; e->kind == A_minusExp; e = e->exp) d++;
    return e->kind == A_numConst ? d : -1;
  });
}

TEST(Xml2Ast, MillionLevelsDeep) {
  constexpr int kDepth = 1000000;
  std::string doc = deepMinus(kDepth, num(2, 20, "1"));
  EXPECT_EQ(minusDepth(readAst, doc), kDepth);
  // Read straight from the file's bytes, as deep.
  EXPECT_EQ(minusDepth(readFile, doc), kDepth);
}

TEST(Xml2AstDeathTest, MillionLevelsDeepWithAMissingPart) {
  std::string doc = deepMinus(1000000, "<num>\n" + P(2, 20) + "</num>\n");
  // The message is the last line: a sanitizer build may warn first about the
  // exit from a very deep stack.
  EXPECT_EXIT(U_runWithLargeStack([&] { return readAst(doc) ? 0 : 1; }), testing::ExitedWithCode(1),
              "(^|\n)Malformed AST: element <num> has no <value> element \\(at \\.\\.\\./minusExp/minusExp/minusExp/minusExp/minusExp/minusExp/minusExp/minusExp/minusExp/num\\)\n$");
}

} // namespace
