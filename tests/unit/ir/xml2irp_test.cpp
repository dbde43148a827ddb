// The IR XML reader: writer -> reader round trips, the reader's own rules
// (positions by child count, recomputed types, lenient texts), malformed
// input ending the run with status 255, and very deep input.

#include <gtest/gtest.h>

#include <string>

#include "ir/xml2irp.h"
#include "irp_test_util.h"
#include "support/temp.h"
#include "support/util.h"

namespace {

// The function list read from an XML text.
T_funcDeclList readIrp(const std::string &text) { return xmlirpfunclist(loadXml(text)); }

// A function list holding one function element.
std::string oneFunc(const std::string &funcXml) {
  return "<FuncDeclList>\n<FuncDecl>\n" + funcXml + "</FuncDecl>\n</FuncDeclList>\n";
}

// A function "f" whose body is the given statement element.
std::string bodyFunc(const std::string &stmXml) {
  return oneFunc("<name>f</name>\n" + stmXml + "<ret_type>T_int</ret_type>\n");
}

// A function with arguments, a body using every node kind, and a second,
// bodiless function, as the writer prints them.
T_funcDeclList sample() {
  Temp_temp a = Temp_namedtemp(100, T_int);
  Temp_temp f = Temp_namedtemp(101, T_float);
  T_exp call = T_Call(str("C$g"), T_Mem(T_Binop(T_plus, T_Temp(a), T_IntConst(8)), T_int),
                      T_ExpList(T_Temp(a), T_ExpList(T_Cast(T_Temp(a), T_float), nullptr)), T_float);
  T_stm body = T_Seq(
      T_Seq(T_Label(lab("L0")), T_Cjump(T_ge, T_Temp(f), T_IntConst(3), lab("L1"), lab("L2"))),
      T_Seq(T_Move(T_Temp(f), T_Eseq(T_Exp(T_ExtCall(str("getint"), nullptr, T_int)), call)),
            T_Seq(T_Jump(lab("L0")), T_Return(T_Binop(T_div, T_Temp(f), T_FloatConst(-0.5f))))));
  return T_FuncDeclList(T_FuncDecl(str("C$m"), Temp_TempList(a, Temp_TempList(f, nullptr)), body, T_float),
                        T_FuncDeclList(T_FuncDecl(str("main"), nullptr, nullptr, T_int), nullptr));
}

TEST(Xml2Irp, WriterOutputReadsBackUnchanged) {
  std::string xml = irpText(sample(), 1);
  T_funcDeclList back = readIrp(xml);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(irpText(back, 1), xml);
  EXPECT_EQ(irpText(back, 0), irpText(sample(), 0));
  EXPECT_STREQ(back->head->name, "C$m");
  EXPECT_EQ(back->head->args->head, Temp_namedtemp(100, T_int));  // the one record per number
  EXPECT_EQ(back->tail->head->stm, nullptr);
}

TEST(Xml2Irp, ArgumentsAndBodyFoundByChildCount) {
  T_funcDeclList onlyNames = readIrp(oneFunc("<name>\nf\n</name>\n<ret_type>T_float</ret_type>\n"));
  EXPECT_STREQ(onlyNames->head->name, "f");
  EXPECT_EQ(onlyNames->head->ret_type, T_float);
  EXPECT_EQ(onlyNames->head->args, nullptr);
  EXPECT_EQ(onlyNames->head->stm, nullptr);

  T_funcDeclList argsOnly = readIrp(oneFunc(
      "<name>g</name>\n<TempList>\n<temp><name>110</name><type>T_int</type></temp></TempList>\n"
      "<ret_type>T_int</ret_type>\n"));
  ASSERT_NE(argsOnly->head->args, nullptr);
  EXPECT_EQ(argsOnly->head->args->head->num, 110);
  EXPECT_EQ(argsOnly->head->args->tail, nullptr);
  EXPECT_EQ(argsOnly->head->stm, nullptr);

  T_funcDeclList bodyOnly = readIrp(bodyFunc("<Label>L9</Label>"));
  EXPECT_EQ(bodyOnly->head->args, nullptr);
  ASSERT_NE(bodyOnly->head->stm, nullptr);
  EXPECT_EQ(bodyOnly->head->stm->kind, T_LABEL);
}

TEST(Xml2Irp, TemporaryIsRetypedAndRaisesTheCounter) {
  Temp_namedtemp(105, T_int);
  T_funcDeclList l = readIrp(bodyFunc("<Exp>\n<Temp>\n<temp><name>105</name><type>T_float</type></temp></Temp>\n</Exp>\n"));
  T_exp e = l->head->stm->u.EXP;
  EXPECT_EQ(e->u.TEMP, Temp_namedtemp(105, T_float));
  EXPECT_EQ(e->u.TEMP->type, T_float);
  EXPECT_EQ(e->type, T_float);
  EXPECT_GT(Temp_newtemp(T_int)->num, 105);
}

TEST(Xml2Irp, TypesAreRecomputedByTheConstructors) {
  // A Binop typed T_int in the file whose operand is a float temporary, an
  // unknown op text, a Cast to the operand's own type, an Eseq without Stm.
  T_funcDeclList l = readIrp(bodyFunc(
      "<Return>\n<Binop><type>T_int</type>\n<op>T_pow</op>\n"
      "<left>\n<Cast><IntConst>4</IntConst><type>T_int</type></Cast>\n</left>\n"
      "<right>\n<Eseq><type>T_int</type>\n<Exp>\n<Temp>\n<temp><name>120</name><type>T_float</type></temp></Temp>\n"
      "</Exp>\n</Eseq>\n</right>\n</Binop>\n</Return>\n"));
  T_exp b = l->head->stm->u.RETURN;
  EXPECT_EQ(b->kind, T_BINOP);
  EXPECT_EQ(b->u.BINOP.op, T_plus);
  EXPECT_EQ(b->type, T_float);
  // The int constant (its Cast to T_int is the constant itself) gets a float Cast.
  ASSERT_EQ(b->u.BINOP.left->kind, T_CAST);
  EXPECT_EQ(b->u.BINOP.left->u.CAST->kind, T_CONST);
  EXPECT_EQ(b->u.BINOP.left->u.CAST->u.CONST, 4);
  EXPECT_EQ(b->u.BINOP.right->kind, T_ESEQ);
  EXPECT_EQ(b->u.BINOP.right->u.ESEQ.stm, nullptr);
  EXPECT_EQ(b->u.BINOP.right->type, T_float);
}

TEST(Xml2Irp, UnknownStatementAndNoisyTexts) {
  // An unknown statement tag leaves its side of the Seq empty; texts lose
  // line feeds and other characters outside the name set.
  T_funcDeclList l = readIrp(bodyFunc(
      "<Seq>\n<Nop>x</Nop><Jump>\n<label>\nL5\n</label></Jump>\n</Seq>\n"));
  T_stm s = l->head->stm;
  ASSERT_EQ(s->kind, T_SEQ);
  EXPECT_EQ(s->u.SEQ.left, nullptr);
  EXPECT_EQ(s->u.SEQ.right->u.JUMP, Temp_namedlabel("L5"));

  T_funcDeclList c = readIrp(bodyFunc("<Exp>\n<IntConst>\n+42\n</IntConst></Exp>\n"));
  EXPECT_EQ(c->head->stm->u.EXP->u.CONST, 42);
}

TEST(Xml2Irp, EmptyFunctionListElementGivesNoFunctions) {
  EXPECT_EQ(readIrp("<FuncDeclList></FuncDeclList>\n"), nullptr);
}

// Runs the reader on text in a child process; it must end with status 255
// and a message matching pattern.
void expectRejected(const std::string &text, const std::string &pattern) {
  EXPECT_EXIT(readIrp(text), testing::ExitedWithCode(255), pattern) << text;
}

TEST(Xml2IrpDeathTest, MalformedInputEndsWith255) {
  struct Case {
    std::string xml;
    const char *message;
  } cases[] = {
      {bodyFunc("<Exp>\n<Bogus>1</Bogus></Exp>\n"), "^Invalid tag=Bogus\n$"},
      {bodyFunc("<Exp>\n<Cast><IntConst>1</IntConst><type>T_int</type><x/></Cast>\n</Exp>\n"),
       "^Invalid Cast Element.\n$"},
      {oneFunc("<name>f</name>\n<TempList>\n<temp><name>1</name><type>T_int</type></temp><a/><b/></TempList>\n"
               "<ret_type>T_int</ret_type>\n"),
       "^Invalid TempList Element.\n$"},
      {bodyFunc("<Seq>\n<Label>L1</Label></Seq>\n"), "^Invalid Seq Element: missing child 1.\n$"},
      {bodyFunc("<Label></Label>"), "^Invalid Label Element: missing text.\n$"},
      {bodyFunc("<Jump>\n</Jump>\n"), "^Invalid Jump Element: missing child <label>.\n$"},
      {bodyFunc("<Cjump>\n<op>T_xx</op>\n<left>\n<IntConst>1</IntConst></left>\n<right>\n<IntConst>1</IntConst>"
                "</right>\n<true>a</true>\n<false>b</false>\n</Cjump>\n"),
       "^Invalid Cjump Element: unknown op T_xx.\n$"},
      {bodyFunc("<Move><left>\n</left>\n<right><IntConst>1</IntConst></right></Move>\n"),
       "^Invalid left Element: missing child 0.\n$"},
      {bodyFunc("<Exp>\n<Temp>\n</Temp>\n</Exp>\n"), "^Invalid Temp Element: missing child <temp>.\n$"},
      {bodyFunc("<Exp>\n<Call>\n<id>m</id>\n<obj><Name>L1</Name></obj>\n<args>\n</args>\n"
                "<ret_type>T_int</ret_type>\n</Call>\n</Exp>\n"),
       "^Invalid args Element: missing child 0.\n$"},
      {bodyFunc("<Exp>\n<Temp>\n<temp><name>2147483647</name><type>T_int</type></temp></Temp>\n</Exp>\n"),
       "^Invalid temp Element: number 2147483647 out of range.\n$"},
      {oneFunc("<name>f</name>\n<Label>a</Label><Label>b</Label><ret_type>T_int</ret_type>\n"),
       "^Invalid FuncDecl Element: 4 children.\n$"},
      {oneFunc("<name>f</name>\n"), "^Invalid FuncDecl Element: missing child <ret_type>.\n$"},
      {"<FuncDeclList>\n<Other/><Other/></FuncDeclList>\n",
       "^Invalid FuncDeclList Element: missing child <FuncDecl>.\n$"},
  };
  for (const Case &c : cases) expectRejected(c.xml, c.message);
}

// A body of depth Seqs nested on their right side, innermost a Label pair;
// the last label element is replaced by last when it is given.
std::string deepSeq(int depth, const std::string &last = "<Label>L0</Label>") {
  std::string text;
  text.reserve(static_cast<size_t>(depth) * 30 + 100);
  for (int i = 0; i < depth; i++) text += "<Seq>\n<Label>L0</Label>";
  text += last;
  for (int i = 0; i < depth; i++) text += "</Seq>\n";
  return bodyFunc(text);
}

TEST(Xml2Irp, MillionLevelsDeep) {
  constexpr int kDepth = 1000000;
  std::string xml = deepSeq(kDepth);
  int depth = U_runWithLargeStack([&] {
    T_stm s = readIrp(xml)->head->stm;
    int d = 0;
    for (; s->kind == T_SEQ; s = s->u.SEQ.right) d++;
    // Printing the whole tree again must not run out of stack either.
    if (irpText(readIrp(xml), 1).size() < xml.size() / 2) return -1;
    return d;
  });
  EXPECT_EQ(depth, kDepth);
}

TEST(Xml2IrpDeathTest, MillionLevelsDeepWithAnInvalidLeaf) {
  std::string xml = deepSeq(1000000, "<Exp>\n<Bogus/></Exp>\n");
  // Not anchored at the start: a sanitizer build may warn first about the
  // exit from a very deep stack.
  EXPECT_EXIT(U_runWithLargeStack([&] { return readIrp(xml) ? 0 : 1; }), testing::ExitedWithCode(255),
              "(^|\n)Invalid tag=Bogus\n$");
}

} // namespace
