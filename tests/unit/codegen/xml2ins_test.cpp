// The instruction XML reader: write-then-read round trips, list element
// errors that reading survives, and malformed input that ends the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "codegen/print_ins.h"
#include "instr_text.h"
#include "codegen/xml2ins.h"
#include "support/util.h"

namespace {

// The function element of the XML text "<function>" + body + "</function>".
XMLNode *parseFunction(const std::string &body) {
  // mkstemp replaces the six X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/xml2ins_testXXXXXX";
  int fd = mkstemp(path);
  // The reader wants a function element inside a document, so the body is wrapped in one function
  // below one root element.
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<function name=\"f\">\n" + body +
                    "</function>\n</root>\n";
  EXPECT_EQ(write(fd, doc.data(), doc.size()), static_cast<ssize_t>(doc.size()));
  close(fd);
  // Stays allocated on purpose of the return value: the node handed back is part of this
  // document's tree.
  XMLDocument *d = new XMLDocument{};
  bool loaded = XMLDocument_load(d, path);
  // The tree is in memory by now, so the file can go before the checks, whatever their outcome.
  unlink(path);
  EXPECT_TRUE(loaded);
  // The first step down reaches the root element and the second the function element inside it.
  return XMLNode_child(XMLNode_child(d->root, 0), 0);
}

// What AS_print_xml writes for list.
std::string xml(AS_instrList list) { return instrXml(list); }

Temp_tempList temps(std::initializer_list<Temp_temp> ts) {
  Temp_tempList l = nullptr;
  for (auto it = std::rbegin(ts); it != std::rend(ts); ++it) l = Temp_TempList(*it, l);
  return l;
}

// Temporaries are compared by pointer, which works because reading a number yields the record
// already known under it. The loop stops at the shorter list, so the two checks after it are what
// catch a difference in length: for lists of two and one, a is still non-null there.
void expectSameTemps(Temp_tempList a, Temp_tempList b) {
  for (; a != nullptr && b != nullptr; a = a->tail, b = b->tail) EXPECT_EQ(a->head, b->head);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
}

// The same comparison for labels, which are also unique by their text.
void expectSameLabels(Temp_labelList a, Temp_labelList b) {
  for (; a != nullptr && b != nullptr; a = a->tail, b = b->tail) EXPECT_EQ(a->head, b->head);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
}

TEST(Xml2InsTest, RoundTripKeepsEveryInstruction) {
  Temp_temp i = Temp_namedtemp(201, T_int), j = Temp_namedtemp(202, T_int);
  Temp_temp f = Temp_namedtemp(203, T_float);
  Temp_label c1 = Temp_namedlabel("C201"), c2 = Temp_namedlabel("C202");
  // One instruction of each shape the writer produces: sources only, destinations and sources, two
  // jump targets, a single one, and no operands at all. The order matters, because the loop below
  // compares by index.
  AS_instr written[] = {
      AS_Oper(String("define i64 @m(i64 %`s0, double %`s1) {"), nullptr, temps({i, f}), nullptr),
      AS_Label(String("C201:"), c1),
      AS_Oper(String("%`d0 = add i64 %`s0, %`s1"), temps({j}), temps({i, j}), nullptr),
      AS_Move(String("%`d0 = fadd double %`s0, 0.0"), temps({f}), temps({f})),
      AS_Oper(String("br i1 %`s0, label %`j0, label %`j1"), nullptr, temps({j}),
              AS_Targets(Temp_LabelList(c1, Temp_LabelList(c2, nullptr)))),
      AS_Oper(String("ret i64 %`s0"), nullptr, temps({i}), AS_Targets(Temp_LabelList(Temp_namedlabel("Z203"), nullptr))),
      AS_Oper(String("}"), nullptr, nullptr, nullptr),
  };
  AS_instrList list = nullptr;
  // Starts at the last of the seven entries, since each new cell goes in front.
  for (int k = 6; k >= 0; k--) list = AS_InstrList(written[k], list);
  std::string text = xml(list);

  f->type = T_int;  // the reader gives the record back the type it wrote
  AS_instrList read = insxml2func(parseFunction(text));
  EXPECT_EQ(f->type, T_float);
  int k = 0;
  for (AS_instrList l = read; l != nullptr; l = l->tail, k++) {
    SCOPED_TRACE(k);
    // Ends the test before written[k] is read past its end, should the reader return too many
    // instructions.
    ASSERT_LT(k, 7);
    AS_instr w = written[k], r = l->head;
    ASSERT_EQ(r->kind, w->kind);
    // The kinds are known to be equal here, so the same union member is valid in both records.
    switch (w->kind) {
      case I_LABEL:
        EXPECT_STREQ(r->u.LABEL.assem, w->u.LABEL.assem);
        EXPECT_EQ(r->u.LABEL.label, w->u.LABEL.label);
        break;
      case I_MOVE:
        EXPECT_STREQ(r->u.MOVE.assem, w->u.MOVE.assem);
        expectSameTemps(r->u.MOVE.dst, w->u.MOVE.dst);
        expectSameTemps(r->u.MOVE.src, w->u.MOVE.src);
        break;
      case I_OPER:
        EXPECT_STREQ(r->u.OPER.assem, w->u.OPER.assem);
        expectSameTemps(r->u.OPER.dst, w->u.OPER.dst);
        expectSameTemps(r->u.OPER.src, w->u.OPER.src);
        ASSERT_NE(r->u.OPER.jumps, nullptr);  // always a record when read
        // A written null record and a read record without labels count as equal, because the
        // reader does not keep that difference.
        expectSameLabels(r->u.OPER.jumps->labels, w->u.OPER.jumps ? w->u.OPER.jumps->labels : nullptr);
        break;
    }
  }
  // Catches a list that ended early, which the loop alone would accept.
  EXPECT_EQ(k, 7);

  // what was read writes again the same, an empty jump record added to every
  // oper without jumps, and that reads back as well
  std::string again = xml(read);
  std::string expected = text;
  // Visits each closing oper tag. If the eight characters in front of it are not a closing jumps
  // tag, the empty element is inserted there. That text is 19 characters long, four blanks and 15
  // for the tags, so at moves on by 19 to stand on the closing tag again, and the loop step of 7
  // then passes it.
  for (size_t at = 0; (at = expected.find("</oper>", at)) != std::string::npos; at += 7) {
    if (expected.compare(at - 8, 8, "</jumps>") != 0) {
      expected.insert(at, "    <jumps></jumps>");
      at += 19;
    }
  }
  EXPECT_EQ(again, expected);
  // After one round the text no longer changes, since each oper now has its jump record.
  EXPECT_EQ(xml(insxml2func(parseFunction(again))), again);
}

TEST(Xml2InsTest, LongListsNestDeeplyAndReadBack) {
  // Each further item lies one element deeper, so this list gives XML nested about 200000 levels
  // deep.
  const int n = 200000;
  Temp_tempList many = nullptr;
  for (int k = n; k >= 1; k--) many = Temp_TempList(Temp_namedtemp(1000 + k, T_int), many);
  AS_instrList list = AS_InstrList(AS_Oper(String("x"), nullptr, many, nullptr), nullptr);
  // Writing, parsing and reading all happen inside the call, so that any recursion over the
  // nesting has the large stack available. Only the count is carried out.
  int count = U_runWithLargeStack([&] {
    AS_instrList read = insxml2func(parseFunction(xml(list)));
    int c = 0;
    for (Temp_tempList l = read->head->u.OPER.src; l != nullptr; l = l->tail) c++;
    return c;
  });
  EXPECT_EQ(count, n);
}

TEST(Xml2InsTest, ListsAndTypesReadLeniently) {
  // an empty function, an unknown type text read as int
  EXPECT_EQ(insxml2func(parseFunction("")), nullptr);
  // The type text here is "float", while the writer's word is "T_float". Anything that is not
  // recognised becomes int, without a message.
  AS_instrList read = insxml2func(parseFunction(
      "<oper><assem>a</assem><src><templist><temp><name>211</name><type>float</type></temp></templist></src></oper>"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->head->u.OPER.src->head, Temp_namedtemp(211, T_int));
  EXPECT_EQ(read->head->u.OPER.src->head->type, T_int);

  // a list cell of three children is reported and ends the list there
  testing::internal::CaptureStderr();
  // The cell of 212 has two children and is kept. Its tail holds 213 and two more elements, so
  // that cell is dropped and the list ends after 212. In the jumps the very first cell has three
  // children, which leaves no labels at all. Reading goes on after the first error, hence two
  // messages.
  read = insxml2func(parseFunction(
      "<oper><assem>a</assem>"
      "<src><templist><temp><name>212</name><type>T_int</type></temp>"
      "<templist><temp><name>213</name><type>T_int</type></temp><x/><y/></templist></templist></src>"
      "<jumps><labellist><label>C1</label><x/><y/></labellist></jumps></oper>"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid TempList Element.\nInvalid LabelList Element.\n");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->head->u.OPER.src->head->num, 212);
  EXPECT_EQ(read->head->u.OPER.src->tail, nullptr);
  // The record itself exists, and only its list is empty.
  EXPECT_EQ(read->head->u.OPER.jumps->labels, nullptr);
}

// The function element "<function name=...>" + body + "</function>" read
// straight from its bytes: whether it was, and what it read; the bytes stay
// as they were when it was not.
struct Direct {
  // False means that the direct reader declined the input, in which case name and instrs are not
  // to be used.
  bool read = false;
  std::string name;
  AS_instrList instrs = nullptr;
};
// open can be replaced to try other forms of the function tag, while the closing tag is fixed.
Direct readDirect(const std::string &body, const std::string &open = "<function name=\"f\">\n") {
  std::string element = open + body + "</function>";
  // Zero bytes follow the element in memory, but the length passed below counts the element alone.
  std::string bytes = element + std::string(64, '\0');
  Direct d;
  // The reader gets writable bytes, and returns the name and the instructions through its last two
  // arguments.
  d.read = insbytes2func(bytes.data(), element.size(), d.name, d.instrs);
  if (!d.read) {
    // Input that was declined must be unchanged, because the tree reader still has to parse the
    // same bytes.
    EXPECT_EQ(bytes.substr(0, element.size()), element);
  }
  return d;
}

TEST(Xml2InsTest, DirectReadingMakesWhatTheTreeReaderMakes) {
  Temp_label c1 = Temp_namedlabel("C301");
  Temp_tempList many = nullptr;
  // Numbers 3001 to 3500, with every third one float: k = 3 gives 3003 as float, while 3001 and
  // 3002 are int. A type attached to the wrong item would therefore show.
  for (int k = 500; k >= 1; k--) many = Temp_TempList(Temp_namedtemp(3000 + k, k % 3 ? T_int : T_float), many);
  AS_instrList written = AS_InstrList(
      AS_Oper(String("define i64 @m(i64 %`s0) {"), nullptr, temps({Temp_namedtemp(301, T_int)}), nullptr),
      AS_InstrList(AS_Label(String("C301:"), c1),
      AS_InstrList(AS_Move(String("%`d0 = fadd double %`s0, 0.0"), temps({Temp_namedtemp(302, T_float)}), many),
      AS_InstrList(AS_Oper(String("br label %`j0"), nullptr, nullptr, AS_Targets(Temp_LabelList(c1, nullptr))),
      AS_InstrList(AS_Oper(String(""), nullptr, nullptr, AS_Targets(nullptr)),
      AS_InstrList(AS_Oper(String("}"), nullptr, nullptr, nullptr), nullptr))))));
  std::string text = xml(written);
  // What the writer writes, and the same with other texts between the
  // elements, empty lists and a negative number: read straight.
  const std::string readStraight[] = {
      text,
      "",
      "  <oper>  <assem>a</assem> <dst> <templist> <temp> <name>-7</name> <type>T_float</type> </temp> "
      "</templist> </dst> </oper>\n",
      "<oper><assem>a</assem><src><templist></templist></src><jumps><labellist></labellist></jumps></oper>",
      "<oper><assem>a</assem><jumps></jumps></oper><label><assem></assem><temp_label>C9</temp_label></label>",
      "<oper><assem>a</assem><src><templist><temp><name>5</name><type>x</type></temp><templist></templist>"
      "</templist></src></oper>",
  };
  // The two readers are compared through the text their results write, so any difference in kind,
  // operand or type shows up.
  for (const std::string &body : readStraight) {
    SCOPED_TRACE(body);
    Direct d = readDirect(body);
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.name, "f");
    std::string direct = xml(d.instrs);  // before the tree reader sets the temporaries' types again
    EXPECT_EQ(direct, xml(insxml2func(parseFunction(body))));
  }
  // An empty name attribute is accepted, whereas a missing one is declined further down.
  EXPECT_EQ(readDirect("", "<function name=\"\">").name, "");

  // Every other shape is left to the tree reader, with its messages: other
  // orders, attributes, comments, missing or extra children, other numbers.
  const char *leftToTheTree[] = {
      "<foo></foo>",
      "<oper ><assem>a</assem></oper>",
      "<oper><dst/></oper>",
      "<oper><!-- c --><assem>a</assem></oper>",
      "<oper><assem>a<!-- c -->b</assem></oper>",
      "<oper><assem>a</assem><src></src><dst></dst></oper>",
      "<oper><assem>a</assem><src><templist/></src></oper>",
      "<oper><assem>a</assem><x/></oper>",
      "<oper><assem>a</assem><assem>b</assem></oper>",
      "<move><assem>a</assem><jumps></jumps></move>",
      "<label><assem>C1:</assem></label>",
      "<label><assem>C1:</assem><temp_label></temp_label></label>",
      "<oper><assem>a</assem><src><templist><temp><name> 5</name><type>T_int</type></temp></templist></src></oper>",
      "<oper><assem>a</assem><src><templist><temp><name>5x</name><type>T_int</type></temp></templist></src></oper>",
      "<oper><assem>a</assem><src><templist><temp><name>2147483648</name><type>T_int</type></temp></templist>"
      "</src></oper>",
      "<oper><assem>a</assem><src><templist><temp><type>T_int</type><name>5</name></temp></templist></src></oper>",
      "<oper><assem>a</assem><src><templist><temp><name>5</name><type>T_int</type></temp><x/><y/></templist>"
      "</src></oper>",
      "<oper><assem>a</assem><src><templist><templist></templist><temp><name>5</name><type>T_int</type></temp>"
      "</templist></src></oper>",
      "<oper><assem>a</assem><jumps><labellist><lbl>C1</lbl></labellist></jumps></oper>",
      "<oper><assem>a</assem><jumps><labellist><label>C1</label><x/><y/></labellist></jumps></oper>",
      "<oper><assem>a</assem></oper><oper><assem>b</assem>",
  };
  // Declining is not an error here: some of these bodies are read by the tree reader and others
  // end the program there. The number 2147483648 is one more than a 32-bit int can hold. In the
  // last body the closing function tag arrives while an oper is still open.
  for (const char *body : leftToTheTree) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(readDirect(body).read);
  }
  // The opening tag has to match exactly as well: one blank, the name attribute and nothing else.
  EXPECT_FALSE(readDirect("", "<function  name=\"f\">").read);
  EXPECT_FALSE(readDirect("", "<function name=\"f\" k=\"v\">").read);
  EXPECT_FALSE(readDirect("", "<function>").read);
}

TEST(Xml2InsDeathTest, MalformedInputEndsWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *body;
    const char *message;
  };
  // The patterns run from ^ to a final line end, so they demand exactly one line of output.
  // Surplus children in a list cell are merely reported, as tested above, but a missing or wrongly
  // named child leaves nothing to build an operand from and ends the program.
  const Case cases[] = {
      {"<foo></foo>", "^Invalid tag=foo\n$"},
      {"<oper><dst/></oper>", "^Invalid instruction XML: <oper> has no <assem> child\n$"},
      {"<label><assem>C1:</assem></label>", "^Invalid instruction XML: <label> has no <temp_label> child\n$"},
      {"<label><assem>C1:</assem><temp_label></temp_label></label>",
       "^Invalid instruction XML: <temp_label> has no text\n$"},
      {"<move><assem>a</assem><dst></dst></move>", "^Invalid instruction XML: <dst> has no child element\n$"},
      {"<oper><assem>a</assem><src><labellist/></src></oper>",
       "^Invalid instruction XML: <src> holds <labellist> instead of <templist>\n$"},
      {"<oper><assem>a</assem><jumps><templist/></jumps></oper>",
       "^Invalid instruction XML: <jumps> holds <templist> instead of <labellist>\n$"},
      {"<oper><assem>a</assem><src><templist><temp><type>T_int</type></temp></templist></src></oper>",
       "^Invalid instruction XML: <temp> has no <name> child\n$"},
      {"<oper><assem>a</assem><src><templist><temp><name>5</name></temp></templist></src></oper>",
       "^Invalid instruction XML: <temp> has no <type> child\n$"},
      {"<oper><assem>a</assem><src><templist><temp><name>5x</name><type>T_int</type></temp></templist></src></oper>",
       "^Invalid instruction XML: <name> holds no temporary number: 5x\n$"},
      {"<oper><assem>a</assem><src><templist><tmp/></templist></src></oper>",
       "^Invalid instruction XML: <templist> has no <temp> child\n$"},
      {"<oper><assem>a</assem><src><templist><temp><name>5</name><type>T_int</type></temp><temp/></templist>"
       "</src></oper>",
       "^Invalid instruction XML: <templist> has no <templist> child\n$"},
      {"<oper><assem>a</assem><jumps><labellist><lbl>C1</lbl></labellist></jumps></oper>",
       "^Invalid instruction XML: <labellist> starts with <lbl> instead of <label>\n$"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    // Parsed outside the death check, so the exit being tested comes from insxml2func and not from
    // loading the document.
    XMLNode *function = parseFunction(c.body);
    EXPECT_EXIT(insxml2func(function), testing::ExitedWithCode(255), c.message);
  }
}

TEST(Xml2InsDeathTest, DeeplyNestedMalformedListIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string body = "<oper><assem>a</assem><src>";
  const int depth = 100000;
  // Opens 100000 cells, each with a valid temporary, and leaves them open so that the next one
  // nests inside.
  for (int k = 0; k < depth; k++) body += "<templist><temp><name>5</name><type>T_int</type></temp>";
  // Only the innermost cell is wrong, so the reader has to get to the very bottom to find it.
  body += "<templist><temp><name>oops</name><type>T_int</type></temp></templist>";
  // Closes as many cells as were opened, which keeps the document well formed and the bad number
  // its single defect.
  for (int k = 0; k < depth; k++) body += "</templist>";
  body += "</src></oper>";
  XMLNode *function = parseFunction(body);
  // The call is made directly, without U_runWithLargeStack, and must end with the message and exit
  // code rather than with a stack overflow.
  EXPECT_EXIT(insxml2func(function), testing::ExitedWithCode(255), "<name> holds no temporary number: oops");
}

}  // namespace
