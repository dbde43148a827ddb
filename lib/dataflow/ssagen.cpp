// The work of ssagen: checking the instructions of each function, cutting
// them into blocks, liveness, and conversion to SSA form, appended to the
// text of one LLVM module. bremc calls the same steps in memory.
#include "dataflow/ssagen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "codegen/assem.h"
#include "codegen/assemblock.h"
#include "codegen/bg.h"
#include "codegen/ins_handoff.h"
#include "codegen/llvmgen.h"
#include "codegen/xml2ins.h"
#include "dataflow/dot.h"
#include "dataflow/flowgraph.h"
#include "dataflow/ig.h"
#include "dataflow/liveness.h"
#include "dataflow/ssa.h"
#include "dataflow/ssaopt.h"
#include "dataflow/ssatarget.h"
#include "ir/check_routines.h"
#include "support/outfile.h"
#include "support/ptrmap.h"
#include "support/util.h"
#include "xml/lxml.h"

// The run-time routines the instructions call, with the types they call them
// with: integers are i64, floats double, arrays an i64* to the first element.
const char SSAGEN_header[] =
    "declare i64* @malloc(i64)\n"
    "declare void @putint(i64)\n"
    "declare void @putfloat(double)\n"
    "declare void @putch(i64)\n"
    "declare void @putarray(i64, i64*)\n"
    "declare void @putfarray(i64, i64*)\n"
    "declare i64 @getint()\n"
    "declare double @getfloat()\n"
    "declare i64 @getch()\n"
    "declare i64 @getarray(i64*)\n"
    "declare i64 @getfarray(i64*)\n"
    "declare void @starttime()\n"
    "declare void @stoptime()\n";

namespace {

// Ends the program on malformed input: one line on stderr, status 255.
[[noreturn]] void fail(const std::string &message) {
  fprintf(stderr, "Error: %s\n", message.c_str());
  U_exit(255);
}

// The tag of an element ("" when it has none).
const char *tagOf(XMLNode *node) { return node->tag != nullptr ? node->tag : ""; }


// Whether tag is name; most tags differ from it in their first letter.
bool isTag(const char *tag, const char *name) { return tag[0] == name[0] && strcmp(tag, name) == 0; }

// Checks the list elements the instruction reader would only warn about, and
// finds the largest label number of the document. Walks without recursion.
long checkDocument(XMLNode *top) {
  long maxLabel = -1;
  std::vector<XMLNode *> work{top};
  while (!work.empty()) {
    XMLNode *node = work.back();
    work.pop_back();
    const char *tag = tagOf(node);
    if ((isTag(tag, "templist") || isTag(tag, "labellist")) && node->children.count > 2)
      fail(std::string("<") + tag + "> with more than two child elements");
    bool labelText = isTag(tag, "temp_label") ||
                     (isTag(tag, "label") && node->parent != nullptr &&
                      isTag(tagOf(node->parent), "labellist"));
    if (labelText) maxLabel = std::max(maxLabel, INS_labelNumber(node->text));
    for (int i = 0; i < node->children.count; i++) work.push_back(XMLNode_child(node, i));
  }
  return maxLabel;
}

// Frees every element below node and leaves node without children: once a
// function's instructions are read, its elements are of no further use, and
// the conversion can reuse their memory. Walks without recursion.
void freeChildren(XMLNode *node) {
  std::vector<XMLNode *> work;
  for (int i = 0; i < node->children.count; i++) work.push_back(XMLNode_child(node, i));
  while (!work.empty()) {
    XMLNode *n = work.back();
    work.pop_back();
    for (int i = 0; i < n->children.count; i++) work.push_back(XMLNode_child(n, i));
    XMLNode_free(n);
  }
  free(node->children.items);
  node->children.items = nullptr;
  node->children.count = node->children.capacity = 0;
}

// The length of a temporary list.
size_t lengthOf(Temp_tempList l) {
  size_t n = 0;
  for (; l != nullptr; l = l->tail) n++;
  return n;
}

// Checks that the template names only operands the instruction has, names
// every temporary it defines, and names every jump target that is a label of
// the function (an unnamed target, such as a return's, is left out of the
// text and must lead nowhere).
void checkPlaceholders(const std::string &fn, AS_instr instr, const U_PtrSet<Temp_label> &labels) {
  const char *assem = AS_assemOf(instr);
  if (assem == nullptr) return;
  size_t dst = 0, src = 0;
  Temp_labelList targets = nullptr;
  if (instr->kind == I_OPER) {
    dst = lengthOf(instr->u.OPER.dst);
    src = lengthOf(instr->u.OPER.src);
    if (instr->u.OPER.jumps != nullptr) targets = instr->u.OPER.jumps->labels;
  } else if (instr->kind == I_MOVE) {
    dst = lengthOf(instr->u.MOVE.dst);
    src = lengthOf(instr->u.MOVE.src);
  }
  size_t jumpCount = 0;
  for (Temp_labelList l = targets; l != nullptr; l = l->tail) jumpCount++;
  // Which operands the template names: marks on the stack for the short
  // lists every instruction has, on the heap for a long one.
  char dstBuf[8] = {}, jumpBuf[8] = {};
  std::vector<char> longDst, longJump;
  char *dstNamed = dstBuf, *jumpNamed = jumpBuf;
  if (dst > sizeof dstBuf) longDst.assign(dst, 0), dstNamed = longDst.data();
  if (jumpCount > sizeof jumpBuf) longJump.assign(jumpCount, 0), jumpNamed = longJump.data();
  auto where = [&]() { return "function " + fn + ": instruction '" + assem + "'"; };
  for (const char *p = strchr(assem, '`'); p != nullptr; p = strchr(p + 1, '`')) {
    char letter = p[1];
    if (letter == '`') {
      p++;
      continue;
    }
    if (letter != 'd' && letter != 's' && letter != 'j') continue;
    size_t k = 0;
    const char *q = p + 2;
    if (!isdigit(static_cast<unsigned char>(*q))) continue;
    for (; isdigit(static_cast<unsigned char>(*q)); q++) k = std::min<size_t>(k * 10 + (*q - '0'), 1u << 30);
    size_t have = letter == 'd' ? dst : letter == 's' ? src : jumpCount;
    if (k >= have) fail(where() + " names an operand it does not have");
    if (letter == 'd') dstNamed[k] = 1;
    if (letter == 'j') jumpNamed[k] = 1;
    p = q - 1;
  }
  for (size_t k = 0; k < dst; k++)
    if (!dstNamed[k]) fail(where() + " does not name the temporary it defines");
  size_t k = 0;
  for (Temp_labelList l = targets; l != nullptr; l = l->tail, k++)
    if (!jumpNamed[k] && labels.contains(l->head))
      fail(where() + " does not name its jump target " + Temp_labelstring(l->head));
}

// Checks the shape the conversion relies on: a define line first, "}" last,
// and in between blocks that each begin with a label defined once.
void checkFunction(const std::string &fn, AS_instrList instrs) {
  size_t count = 0;
  for (AS_instrList l = instrs; l != nullptr; l = l->tail) count++;
  if (count < 3) fail("function " + fn + " has no instructions between its define line and '}'");
  AS_instr first = instrs->head;
  if (first->kind != I_OPER || strncmp(first->u.OPER.assem, "define ", 7) != 0)
    fail("function " + fn + " does not begin with a define line");
  AS_instrList last = instrs;
  while (last->tail != nullptr) last = last->tail;
  if (last->head->kind != I_OPER || strcmp(last->head->u.OPER.assem, "}") != 0)
    fail("function " + fn + " does not end with '}'");
  if (instrs->tail->head->kind != I_LABEL)
    fail("function " + fn + ": the instructions after the define line do not begin with a label");
  U_PtrSet<Temp_label> labels;
  for (AS_instrList l = instrs->tail; l != last; l = l->tail) {
    if (l->head->kind == I_LABEL && !labels.insert(l->head->u.LABEL.label))
      fail("function " + fn + " defines label " + Temp_labelstring(l->head->u.LABEL.label) +
           " twice");
    // A block must end in its own branch: a label followed by a label or by
    // the closing line would leave a block with nothing to end it.
    if (l->head->kind == I_LABEL && (l->tail == last || l->tail->head->kind == I_LABEL))
      fail("function " + fn + ": block " + Temp_labelstring(l->head->u.LABEL.label) +
           " has no instructions after its label");
    // Phis are what the conversion makes; one in the input would be taken for
    // one of its own and left with sources of no meaning.
    if (isphifunc(l->head))
      fail("function " + fn + ": instruction '" + AS_assemOf(l->head) + "' is already a phi");
  }
  for (AS_instrList l = instrs; l != nullptr; l = l->tail) checkPlaceholders(fn, l->head, labels);
}

// Cuts the instructions from first up to (not including) end into blocks at
// each label; every block gets its own list.
AS_blockList cutBlocks(AS_instrList first, AS_instrList end) {
  AS_blockList blocks = nullptr, lastBlock = nullptr;
  AS_instrList head = nullptr, tail = nullptr;
  auto finish = [&]() {
    if (head == nullptr) return;
    AS_blockList cell = AS_BlockList(AS_Block(head), nullptr);
    if (lastBlock == nullptr) blocks = cell; else lastBlock->tail = cell;
    lastBlock = cell;
    head = tail = nullptr;
  };
  for (AS_instrList l = first; l != end; l = l->tail) {
    if (l->head->kind == I_LABEL) finish();
    AS_instrList cell = AS_InstrList(l->head, nullptr);
    if (tail == nullptr) head = cell; else tail->tail = cell;
    tail = cell;
  }
  finish();
  return blocks;
}

// A fresh list of the blocks' instructions in block order.
AS_instrList flowList(AS_blockList blocks) {
  AS_instrList head = nullptr, tail = nullptr;
  for (; blocks != nullptr; blocks = blocks->tail)
    for (AS_instrList l = blocks->head->instrs; l != nullptr; l = l->tail) {
      AS_instrList cell = AS_InstrList(l->head, nullptr);
      if (tail == nullptr) head = cell; else tail->tail = cell;
      tail = cell;
    }
  return head;
}

// The flow graph of the blocks with its liveness; the report's form of
// liveness when the dump is asked for, otherwise only the live-in sets where
// blocks begin (the same sets), which is all the conversion reads.
G_nodeList flowNodes(AS_blockList blocks, bool dump) {
  G_graph fg = FG_AssemFlowGraph(flowList(blocks));
  return dump ? Liveness(G_nodes(fg)) : Liveness_entrySets(G_nodes(fg));
}

// The blocks the first block does not reach.
std::unordered_set<AS_block> unreachableBlocks(G_nodeList blockNodes) {
  std::unordered_set<G_node> reached;
  std::vector<G_node> work;
  if (blockNodes != nullptr) {
    reached.insert(blockNodes->head);
    work.push_back(blockNodes->head);
  }
  while (!work.empty()) {
    G_node n = work.back();
    work.pop_back();
    for (G_nodeList s = G_succ(n); s != nullptr; s = s->tail)
      if (reached.insert(s->head).second) work.push_back(s->head);
  }
  std::unordered_set<AS_block> result;
  for (G_nodeList l = blockNodes; l != nullptr; l = l->tail)
    if (reached.count(l->head) == 0) result.insert(static_cast<AS_block>(G_nodeInfo(l->head)));
  return result;
}

// Zero definitions, in the entry block before its branch, for the temporaries
// that would be read before any assignment: those live on entry to the
// function, and those live on entry to a block the entry block does not reach
// (such a block is renamed on its own, and a name it reads first must still
// be defined somewhere), arguments excepted. In increasing number; false when
// there are none.
bool defineLiveOnEntry(AS_block entry, G_nodeList blockNodes, G_nodeList nodes,
                       Temp_tempList args) {
  std::unordered_set<AS_block> unreachable = unreachableBlocks(blockNodes);
  std::unordered_set<Temp_label> unreachableLabels;
  for (AS_block b : unreachable)
    if (b->label != nullptr) unreachableLabels.insert(b->label);
  std::vector<Temp_temp> undefined;
  std::unordered_set<Temp_temp> seen;
  auto take = [&](Temp_tempList live) {
    for (Temp_tempList t = live; t != nullptr; t = t->tail)
      if (!Temp_TempInTempList(t->head, args) && seen.insert(t->head).second)
        undefined.push_back(t->head);
  };
  if (nodes != nullptr) take(FG_In(nodes->head));
  for (G_nodeList l = unreachableLabels.empty() ? nullptr : nodes; l != nullptr; l = l->tail) {
    AS_instr instr = static_cast<AS_instr>(G_nodeInfo(l->head));
    if (instr->kind == I_LABEL && unreachableLabels.count(instr->u.LABEL.label) != 0)
      take(FG_In(l->head));
  }
  if (undefined.empty()) return false;
  std::sort(undefined.begin(), undefined.end(),
            [](Temp_temp a, Temp_temp b) { return a->num < b->num; });
  AS_instrList before = entry->instrs;  // the entry label; its branch follows
  for (Temp_temp t : undefined) {
    const char *assem = t->type == T_float ? "%`d0 = fadd double 0.0, 0.0" : "%`d0 = add i64 0, 0";
    before->tail = AS_InstrList(AS_Oper(String(assem), Temp_TempList(t, nullptr), nullptr, nullptr),
                                before->tail);
    before = before->tail;
  }
  return true;
}

// The watcher of the conversions, if any.
SSAGEN_watcher *watcher = nullptr;

// Appends a formatted instruction and a line end.
void appendLine(std::string &out, AS_instr instr) {
  AS_appendText(out, instr, Temp_name());
  out += '\n';
}

// The text of a function: its define line, body and closing line.
std::string functionText(AS_instr define, AS_instrList body, AS_instr closing) {
  std::string text;
  appendLine(text, define);
  for (AS_instrList l = body; l != nullptr; l = l->tail) appendLine(text, l->head);
  appendLine(text, closing);
  return text;
}

}  // namespace

// Sets the watcher of the conversions.
SSAGEN_watcher *SSAGEN_watch(SSAGEN_watcher *w) {
  SSAGEN_watcher *before = watcher;
  watcher = w;
  return before;
}

// The target lines (when improving) and the declarations.
std::string SSAGEN_moduleStart(bool improve) {
  std::string text;
  if (improve) {
    text += SSATARGET_header;
    text += '\n';
  }
  text += SSAGEN_header;
  text += '\n';
  return text;
}

// Starts the label counter past every label of the file.
void SSAGEN_startLabels(long maxLabel, long functions, const std::string &input) {
  // Every function takes one fresh entry label past every label of the file.
  if (maxLabel + 1 + functions > INT_MAX)
    fail("label numbers of the instruction XML file '" + input + "' leave no room for entry labels");
  if (maxLabel >= 0) Temp_raiseLabelCounter(static_cast<int>(maxLabel + 1));
}

// Checks one function and converts it, appending it to the module text (and
// the dump).
void SSAGEN_convertFunction(const std::string &fn, AS_instrList instrs, bool dump,
                            std::string &module, std::string &report, bool improve) {
  // The graphs and live sets of earlier functions are done with.
  FG_forget();
  Liveness_forget();
  checkFunction(fn, instrs);
  AS_instr define = instrs->head;
  AS_instrList closing = instrs;
  while (closing->tail != nullptr) closing = closing->tail;
  Temp_tempList args = define->u.OPER.src;

  AS_blockList blocks = cutBlocks(instrs->tail, closing);
  AS_block entry = AS_Block(llvmbodybeg(blocks->head->label));
  blocks = AS_BlockList(entry, blocks);
  G_nodeList blockNodes = Create_bg(blocks);
  G_nodeList nodes = flowNodes(blocks, dump);
  if (defineLiveOnEntry(entry, blockNodes, nodes, args)) nodes = flowNodes(blocks, dump);

  if (dump) {
    FILE *mem = tmpfile();
    if (mem == nullptr) fail("cannot make a scratch file for the dump");
    fprintf(mem, "------Function %s------\n", fn.c_str());
    fputs("------Liveness------\n", mem);
    Show_Liveness(mem, nodes);
    fputs("------Interference Graph------\n", mem);
    Show_ig(mem, Create_ig(nodes));
    long size = ftell(mem);
    rewind(mem);
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0 && fread(text.data(), 1, text.size(), mem) != text.size())
      fail("cannot read back the scratch file of the dump");
    fclose(mem);
    report += text;
  }

  AS_instrList flow = flowList(blocks);
  if (watcher) watcher->beforeSSA(fn, flow, nodes);
  AS_instrList ssa = AS_instrList_to_SSA(flow, nodes, blockNodes, args);
  // The dump shows the conversion; the module (and the watcher) may show it
  // improved.
  std::string body;
  if (dump || !improve) body = functionText(define, ssa, closing->head);
  if (dump) {
    report += "------SSA Instructions------\n";
    report += body;
    report += '\n';
  }
  if (improve) ssa = SSAOPT_improve(ssa);
  if (watcher) watcher->afterSSA(fn, ssa);
  if (improve) body = functionText(SSAOPT_linkage(define), ssa, closing->head);
  module += body;
  module += '\n';
}

namespace {

// Writes text to path, replacing the file; a failure ends the run (taking
// back every file of the run) with one line naming the file and the reason.
void writeFile(U_Outputs &outputs, const std::string &path, const std::string &text) {
  FILE *f = outputs.open(path, U_Outputs::Mode::Truncate);
  if (f == nullptr) fail("cannot open output file '" + path + "': " + strerror(errno));
  fwrite(text.data(), 1, text.size(), f);
  if (!outputs.close(f))
    fail("cannot write output file '" + outputs.failedPath() + "': " + outputs.reason());
}

}  // namespace

// The whole run for one base name.
int SSAGEN_run(const std::string &base, bool dump, bool dot, bool improve) {
  std::string input = base + ".6.ins";
  XMLDocument doc{};
  if (!XMLDocument_loadComplete(&doc, input.c_str())) U_exit(255);
  if (doc.unclosed != nullptr)
    fail("the instruction XML file '" + input + "' ends early: <" + tagOf(doc.unclosed) +
         "> is not closed");
  if (doc.root == nullptr || doc.root->children.count == 0)
    fail("nothing in the instruction XML file '" + input + "'");
  XMLNode *top = XMLNode_child(doc.root, 0);
  if (strcmp(tagOf(top), "root") != 0)
    fail("the instruction XML file '" + input + "' does not begin with <root>");
  for (int i = 0; i < top->children.count; i++)
    if (strcmp(tagOf(XMLNode_child(top, i)), "function") != 0)
      fail(std::string("<") + tagOf(XMLNode_child(top, i)) + "> where a <function> was expected");
  SSAGEN_startLabels(checkDocument(top), top->children.count, input);

  std::string module = SSAGEN_moduleStart(improve);
  std::string report;
  std::optional<DOT_recorder> graphs;  // every function's flow graph, for B.7.dot
  if (dot) graphs.emplace();
  for (int i = 0; i < top->children.count; i++) {
    // Each function's records are given back once it is converted.
    U_mark mark = U_markWork();
    XMLNode *element = XMLNode_child(top, i);
    const char *nameAttr = XMLNode_attr_val(element, "name");
    AS_instrList instrs = insxml2func(element);
    freeChildren(element);
    SSAGEN_convertFunction(nameAttr != nullptr ? nameAttr : "", instrs, dump, module, report,
                           improve);
    U_releaseWork(mark);
  }

  module += CHK_declarations(module);
  U_Outputs outputs;
  writeFile(outputs, base + ".7.ssa", module);
  if (dump) writeFile(outputs, base + ".7.dfa", report);
  if (dot) writeFile(outputs, base + ".7.dot", graphs->text());
  outputs.keep();
  return 0;
}

