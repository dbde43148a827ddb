// The IR writers: both forms byte for byte, on a function that uses every
// kind of statement and expression, on function lists, and on bodiless
// functions.

#include <gtest/gtest.h>

#include "irp_test_util.h"

namespace {

// C$m(t100:int, t101:float) with every statement and expression kind:
// LABEL, CJUMP (with the CAST the constructor adds), MOVE to MEM of BINOP,
// JUMP, and RETURN of ESEQ(EXP(EXTCALL), CALL(NAME, args)).
T_funcDecl everyKind() {
  Temp_temp a = Temp_namedtemp(100, T_int);
  Temp_temp f = Temp_namedtemp(101, T_float);
  // The object operand is the label L3 itself, and the float constant 2.5 is exact in binary, so
  // its six printed decimals come out as 2.500000 with no rounding.
  T_exp call = T_Call(str("m"), T_Name(lab("L3")),
                      T_ExpList(T_Temp(a), T_ExpList(T_FloatConst(2.5f), nullptr)), T_float);
  // T_Eseq takes its type from its second part, so this one is T_float like the call, although the
  // statement run first is a putint call typed T_int. T_Exp is what turns that call into a
  // statement and drops its result.
  T_stm ret = T_Return(T_Eseq(T_Exp(T_ExtCall(str("putint"), T_ExpList(T_IntConst(-8), nullptr), T_int)), call));
  // The address and the value stored have separate types: the sum of temp 100 and 8 stays T_int,
  // while T_Mem is told T_float. Both writers print the two types, so a mix-up between them would
  // show.
  T_stm move = T_Move(T_Mem(T_Binop(T_plus, T_Temp(a), T_IntConst(8)), T_float), T_Temp(f));
  // Five statements need four T_Seq nodes, each holding one statement on the left and the rest on
  // the right. The last one holds the jump and the return. This right-leaning shape is why the
  // expected texts nest deeper with each statement and end in a run of four closings.
  T_stm body = T_Seq(T_Label(lab("L0")),
                     T_Seq(T_Cjump(T_lt, T_Temp(f), T_IntConst(8), lab("L1"), lab("L2")),
                           T_Seq(move, T_Seq(T_Jump(lab("L1")), ret))));
  return T_FuncDecl(str("C$m"), Temp_TempList(a, Temp_TempList(f, nullptr)), body, T_float);
}

TEST(PrintIrp, XmlFormOfEveryKind) {
  // The XML form has no indentation, and its line breaks follow each element's own habit: Label
  // closes without one, Jump with one. Lists nest instead of lying side by side, so the TempList
  // for 101 sits inside the one for 100. Changing a single break here breaks the comparison.
  const char *expected =
      "<FuncDeclList>\n"
      "<FuncDecl>\n<name>C$m</name>\n"
      "<TempList>\n<temp><name>100</name><type>T_int</type></temp>"
      "<TempList>\n<temp><name>101</name><type>T_float</type></temp></TempList>\n</TempList>\n"
      "<Seq>\n"
      "<Label>L0</Label>"
      "<Seq>\n"
      "<Cjump>\n<op>T_lt</op>\n"
      "<left>\n<Temp>\n<temp><name>101</name><type>T_float</type></temp></Temp>\n</left>\n"
      "<right>\n<Cast><IntConst>8</IntConst><type>T_float</type></Cast>\n</right>\n"
      "<true>L1</true>\n<false>L2</false>\n</Cjump>\n"
      "<Seq>\n"
      "<Move><left>\n"
      "<Mem><type>T_float</type>\n"
      "<Binop><type>T_int</type>\n<op>T_plus</op>\n"
      "<left>\n<Temp>\n<temp><name>100</name><type>T_int</type></temp></Temp>\n</left>\n"
      "<right>\n<IntConst>8</IntConst></right>\n</Binop>\n"
      "</Mem>\n"
      "</left>\n<right><Temp>\n<temp><name>101</name><type>T_float</type></temp></Temp>\n</right></Move>\n"
      "<Seq>\n"
      "<Jump>\n<label>L1</label></Jump>\n"
      "<Return>\n"
      "<Eseq><type>T_float</type>\n<Stm>\n"
      "<Exp>\n<ExtCall><id>putint</id><args>\n<ExpList>\n<IntConst>-8</IntConst></ExpList>\n</args>"
      "<ret_type>T_int</ret_type></ExtCall>\n</Exp>\n"
      "</Stm>\n<Exp>\n"
      "<Call>\n<id>m</id>\n<obj><Name>L3</Name></obj>\n<args>\n"
      "<ExpList>\n<Temp>\n<temp><name>100</name><type>T_int</type></temp></Temp>\n"
      "<ExpList>\n<FloatConst>2.500000</FloatConst></ExpList>\n</ExpList>\n"
      "</args>\n<ret_type>T_float</ret_type>\n</Call>\n"
      "</Exp>\n</Eseq>\n"
      "</Return>\n"
      "</Seq>\n</Seq>\n</Seq>\n</Seq>\n"
      "<ret_type>T_float</ret_type>\n</FuncDecl>\n"
      "</FuncDeclList>\n";
  // The tree is built afresh for each form. Temps 100 and 101 are requested again with the same
  // types, so the order in which the two tests run does not matter.
  EXPECT_EQ(irpText(T_FuncDeclList(everyKind(), nullptr), 1), expected);
}

TEST(PrintIrp, ParenthesisedFormOfEveryKind) {
  // Here each level indents by two spaces, and every expression is followed by its node type in a
  // comment. The cast shows both types at once: the inner 8 is marked T_int and the T_Cast around
  // it T_float. The text ends at "NULL)" without a line break, unlike the XML form.
  const char *expected =
      "T_FuncDeclList(\n"
      "T_FuncDecl(String(\"C$m\"),\n"
      "  Temp_TempList(Temp_namedtemp(100,T_int),\n"
      "    Temp_TempList(Temp_namedtemp(101,T_float),\n"
      "      NULL)),\n"
      "  T_Seq(\n"
      "    T_Label(Temp_namedlabel(String(\"L0\"))),\n"
      "    T_Seq(\n"
      "      T_Cjump(T_lt,\n"
      "        T_Temp(Temp_namedtemp(101,T_float))/*T_float*/,\n"
      "        T_Cast(\n"
      "          T_IntConst(8)/*T_int*/\n"
      "        ,T_float)/*T_float*/,\n"
      "        Temp_namedlabel(String(\"L1\")),\n"
      "        Temp_namedlabel(String(\"L2\"))\n"
      "      ),\n"
      "      T_Seq(\n"
      "        T_Move(\n"
      "          T_Mem(\n"
      "            T_Binop(T_plus,\n"
      "              T_Temp(Temp_namedtemp(100,T_int))/*T_int*/,\n"
      "              T_IntConst(8)/*T_int*/\n"
      "            )/*T_int*/\n"
      "          , T_float)/*T_float*/,\n"
      "          T_Temp(Temp_namedtemp(101,T_float))/*T_float*/\n"
      "        ),\n"
      "        T_Seq(\n"
      "          T_Jump(Temp_namedlabel(String(\"L1\"))),\n"
      "          T_Return(\n"
      "            T_Eseq(\n"
      "              T_Exp(\n"
      "                T_ExtCall(String(\"putint\"),\n"
      "                  T_ExpList(\n"
      "                    T_IntConst(-8)/*T_int*/,\n"
      "                    NULL)\n"
      "                ,T_int)/*T_int*/\n"
      "              ),\n"
      "              T_Call(String(\"m\"),\n"
      "                T_Name(Temp_namedlabel(String(\"L3\")))/*T_int*/,\n"
      "                T_ExpList(\n"
      "                  T_Temp(Temp_namedtemp(100,T_int))/*T_int*/,\n"
      "                  T_ExpList(\n"
      "                    T_FloatConst(2.500000)/*T_float*/,\n"
      "                    NULL))\n"
      "              , T_float)/*T_float*/\n"
      "            )/*T_float*/\n"
      "          )\n"
      "        )\n"
      "      )\n"
      "    )\n"
      "  ), T_float\n"
      "), NULL)";
  EXPECT_EQ(irpText(T_FuncDeclList(everyKind(), nullptr), 0), expected);
}

// Two functions without bodies: main (no arguments) and C$f.
T_funcDeclList twoBodiless() {
  // The two null arguments are the parameter list and the body, which the writers treat
  // differently when absent.
  return T_FuncDeclList(T_FuncDecl(str("main"), nullptr, nullptr, T_int),
                        T_FuncDeclList(T_FuncDecl(str("C$f"), nullptr, nullptr, T_float), nullptr));
}

TEST(PrintIrp, FunctionListsAndBodilessFunctions) {
  // A null parameter list prints as NULL, but a null body prints nothing, leaving only the
  // indentation before ", T_int". The last list cell closes with ", NULL)" on the same line, and
  // the cell around it closes with a parenthesis on its own line.
  EXPECT_EQ(irpText(twoBodiless(), 0),
            "T_FuncDeclList(\n"
            "T_FuncDecl(String(\"main\"),\n  NULL,\n  , T_int\n),\n"
            "T_FuncDeclList(\n"
            "T_FuncDecl(String(\"C$f\"),\n  NULL,\n  , T_float\n), NULL)\n)");
  // In XML an absent parameter list or body gives no element at all, so the name is followed
  // directly by ret_type.
  EXPECT_EQ(irpText(twoBodiless(), 1),
            "<FuncDeclList>\n"
            "<FuncDecl>\n<name>main</name>\n<ret_type>T_int</ret_type>\n</FuncDecl>\n"
            "<FuncDeclList>\n"
            "<FuncDecl>\n<name>C$f</name>\n<ret_type>T_float</ret_type>\n</FuncDecl>\n"
            "</FuncDeclList>\n"
            "</FuncDeclList>\n");
  // An empty list still needs a token in the parenthesised form, while the XML form writes no
  // bytes.
  EXPECT_EQ(irpText(nullptr, 0), "NULL");
  EXPECT_EQ(irpText(nullptr, 1), "");
}

TEST(PrintIrp, TemporaryPrintsItsRecordTypeAndTheNodeTypeAsComment) {
  // The TEMP node was made while 102 was an int; the record is a float now.
  T_exp e = tmp(102, T_int);
  // Called for its effect, not its result: asking for number 102 again retypes the existing
  // record, which the node in e still points to. The node's own type was copied when it was built,
  // so the output shows T_float inside and T_int in the comment.
  Temp_namedtemp(102, T_float);
  T_funcDeclList l = T_FuncDeclList(T_FuncDecl(str("main"), nullptr, T_Exp(e), T_int), nullptr);
  EXPECT_EQ(irpText(l, 0),
            "T_FuncDeclList(\nT_FuncDecl(String(\"main\"),\n  NULL,\n"
            "  T_Exp(\n    T_Temp(Temp_namedtemp(102,T_float))/*T_int*/\n  ), T_int\n), NULL)");
}

// irpText only prints function lists, so this test opens its own memory stream. Both forms go into
// it, split by a bar, which also shows that the form can be switched between two calls on one
// stream.
TEST(PrintIrp, StatementList) {
  T_stmList l = T_StmList(T_Label(lab("L7")), T_StmList(T_Jump(lab("L7")), nullptr));
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  printIRP_set(0);
  printIRP_StmList(out, l, 0);
  printIRP_set(1);
  fputs("|", out);
  printIRP_StmList(out, l, 0);
  // The stream must be closed before buf and size are read, because open_memstream only brings
  // them up to date on a flush or close. The buffer then belongs to the caller and is freed at the
  // end.
  fclose(out);
  EXPECT_EQ(std::string(buf, size),
            "  T_StmList(\n"
            "  T_Label(Temp_namedlabel(String(\"L7\"))),\n"
            "  T_StmList(\n"
            "  T_Jump(Temp_namedlabel(String(\"L7\")))  , NULL)\n"
            "  )"
            "|<StmList>\n<Label>L7</Label><StmList>\n<Jump>\n<label>L7</label></Jump>\n</StmList>\n</StmList>\n");
  free(buf);
}

} // namespace

// A function or call without a name is spelled "(null)", as the writer has
// always spelled it; the buffer entry point writes the same bytes as the
// stream one.
TEST(PrintIrp, MissingNamesAndTheBufferEntryPoint) {
  // The argument list is null as well: the parenthesised form prints NULL for it, while the XML
  // form keeps an empty args element, unlike the TempList of a function, which it leaves out.
  T_stm body = T_Exp(T_Call(nullptr, T_Name(lab("L3")), nullptr, T_int));
  T_funcDeclList l = T_FuncDeclList(T_FuncDecl(nullptr, nullptr, body, T_int), nullptr);
  std::string paren = irpText(l, 0), xml = irpText(l, 1);
  EXPECT_EQ(paren,
            "T_FuncDeclList(\nT_FuncDecl(String(\"(null)\"),\n  NULL,\n"
            "  T_Exp(\n    T_Call(String(\"(null)\"),\n"
            "      T_Name(Temp_namedlabel(String(\"L3\")))/*T_int*/,\n      NULL\n    , T_int)/*T_int*/\n"
            "  ), T_int\n), NULL)");
  EXPECT_EQ(xml,
            "<FuncDeclList>\n<FuncDecl>\n<name>(null)</name>\n"
            "<Exp>\n<Call>\n<id>(null)</id>\n<obj><Name>L3</Name></obj>\n<args>\n</args>\n"
            "<ret_type>T_int</ret_type>\n</Call>\n</Exp>\n"
            "<ret_type>T_int</ret_type>\n</FuncDecl>\n</FuncDeclList>\n");
  // printIRP_FuncDeclList takes no form argument, so the form has to be set before each call. A
  // new U_Text per round keeps the first form's bytes out of the second comparison.
  for (int form : {0, 1}) {
    U_Text text;
    printIRP_set(form);
    printIRP_FuncDeclList(text, l);
    EXPECT_EQ(text.text(), form == 0 ? paren : xml);
  }
}
