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
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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
#include "support/parallel.h"
#include "support/temp.h"
#include "support/ptrmap.h"
#include "support/util.h"
#include "xml/lxml.h"
#include "xml/xmlstream.h"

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
  fprintf(U_stderr(), "Error: %s\n", message.c_str());
  U_exit(255);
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

// What a worker made of one function: its text with relocatable names, the
// counter after its temporaries were read, and how many fresh numbers the
// conversion took; or that the function is converted in its turn on the
// calling thread (its text holds the marks of relocatable names).
struct Converted {
  std::string text;
  int64_t named = 0;
  int64_t fresh = -1;
  int64_t labels = 0;
  bool inTurn = false;
};

// Whether the byte c occurs in the function's name, templates or labels.
bool holdsByte(const std::string &name, AS_instrList instrs, char c) {
  if (name.find(c) != std::string::npos) return true;
  for (AS_instrList l = instrs; l != nullptr; l = l->tail) {
    AS_instr i = l->head;
    const char *assem = AS_assemOf(i);
    if (assem != nullptr && strchr(assem, c) != nullptr) return true;
    if (i->kind == I_LABEL && strchr(Temp_labelstring(i->u.LABEL.label), c) != nullptr) return true;
    if (i->kind == I_OPER && i->u.OPER.jumps != nullptr)
      for (Temp_labelList j = i->u.OPER.jumps->labels; j != nullptr; j = j->tail)
        if (j->head != nullptr && strchr(Temp_labelstring(j->head), c) != nullptr) return true;
  }
  return false;
}

// Converts function k with the temporaries and labels as they stand.
void convertHere(const SSAGEN_functions &functions, size_t k, bool improve, std::string &text) {
  U_mark mark = U_markWork();
  std::string name, report;
  AS_instrList instrs = functions.read(k, name);
  SSAGEN_convertFunction(name, instrs, false, text, report, improve);
  text.shrink_to_fit();  // a piece holds its text, not the room it grew into
  if (functions.forget) functions.forget(k);
  U_releaseWork(mark);
}

}  // namespace

// The conversion of functions spread over the workers, numbered in order.
//
// Converted one after another, function k's temporaries are read first,
// which raises the counter above every number they name, and its renaming
// then takes a run of fresh numbers from there; its entry label is the
// label counter's next one. So a worker converts k with temporaries of its
// own, as a fresh process would, naming the fresh ones and the entry label
// by their place (Temp_beginRelocatable); in k's turn the run's first
// number is the larger of the counter so far and the counter after k's
// reading, and the names are rewritten with it. Every other part of the
// text depends on function k alone.
struct SSAGEN_conversion::State {
  State(const SSAGEN_functions &f, bool i) : functions(f), improve(i) {}
  const SSAGEN_functions &functions;
  bool improve;
  unsigned threads = watcher != nullptr ? 1 : U_workerCount();
  size_t count = 0;
  // Each function's result, kept where add() put it (a deque keeps its
  // elements in place as it grows; the lock guards its growth).
  std::mutex lock;
  std::deque<Converted> results;
  std::function<void(size_t)> work = [this](size_t k) { convertApart(k); };
  std::optional<U_orderedWork> ordered;

  // The result of function k.
  Converted &result(size_t k) {
    std::lock_guard<std::mutex> held(lock);
    return results[k];
  }

  // Converts function k on this worker, with temporaries of its own.
  void convertApart(size_t k) {
    Converted &r = result(k);
    if (functions.marked && functions.marked(k)) {
      r.inTurn = true;
      return;
    }
    U_apart apart;
    std::string name, report;
    AS_instrList instrs = functions.read(k, name);
    if (!functions.marked && holdsByte(name, instrs, '\x01')) {
      r.inTurn = true;
    } else {
      r.named = Temp_wideCounter();
      Temp_beginRelocatable();
      Temp_beginRelocatableLabels();
      SSAGEN_convertFunction(name, instrs, false, r.text, report, improve);
      r.fresh = Temp_endRelocatable();
      r.labels = Temp_endRelocatableLabels();
      if (functions.forget) functions.forget(k);
    }
  }
};

// Workers that may begin converting as soon as a function is added.
SSAGEN_conversion::SSAGEN_conversion(const SSAGEN_functions &functions, bool improve)
    : state_(std::make_unique<State>(functions, improve)) {
  if (state_->threads > 1) state_->ordered.emplace(state_->threads, SIZE_MAX, state_->work);
}

SSAGEN_conversion::~SSAGEN_conversion() = default;

// One more function is known.
void SSAGEN_conversion::add() {
  State &s = *state_;
  s.count++;
  if (!s.ordered) return;
  {
    std::lock_guard<std::mutex> held(s.lock);
    s.results.emplace_back();
  }
  s.ordered->add();
}

// The workers stop.
void SSAGEN_conversion::stop() {
  if (state_->ordered) state_->ordered->stop();
}

namespace {

// Moves the text a worker made of function k (its fresh temporaries from
// first, its labels from the entry label firstEntry + k) into out, and
// lets the worker's text go.
void renumber(Converted &r, size_t k, int64_t first, int firstEntry, std::string &out) {
  Temp_run labels{firstEntry + static_cast<int64_t>(k), r.labels};
  if (r.fresh < 0 || !Temp_relocate(r.text, {first, r.fresh}, labels, out)) {
    fprintf(stderr, "internal error: the temporaries of function %zu cannot be renumbered\n", k);
    abort();
  }
  std::string().swap(r.text);
}

}  // namespace

// Every function's text, numbered in order. The texts are renumbered on the
// workers once all are made: each worker's memory is given back where it
// was taken (renumbered on this thread, the texts would leave free memory
// in every worker's arena).
void SSAGEN_conversion::finish(std::vector<std::string> &pieces) {
  State &s = *state_;
  const SSAGEN_functions &functions = s.functions;
  size_t firstPiece = pieces.size();
  pieces.resize(firstPiece + s.count);
  if (!s.ordered) {
    for (size_t k = 0; k < s.count; k++) convertHere(functions, k, s.improve, pieces[firstPiece + k]);
    return;
  }
  const int firstEntry = Temp_labelCounter();
  int64_t counter = Temp_wideCounter();
  // In order: where each function's fresh numbers begin, and whether they
  // run out there; a function with marks in its text is converted now.
  std::vector<int64_t> first(s.count);
  auto done = [&](size_t k) {
    Converted &r = s.results[k];
    if (r.inTurn) {
      Temp_raiseCounter(counter);
      Temp_raiseLabelCounter(firstEntry + static_cast<int>(k));
      convertHere(functions, k, s.improve, pieces[firstPiece + k]);
      counter = Temp_wideCounter();
      return;
    }
    counter = std::max(counter, r.named);
    first[k] = Temp_claimTemps(counter, r.fresh);
  };
  s.ordered->finish(done);
  auto moveText = [&](size_t k) {
    Converted &r = s.results[k];
    if (r.inTurn) return;
    std::string &piece = pieces[firstPiece + k];
    renumber(r, k, first[k], firstEntry, piece);
    piece.shrink_to_fit();
  };
  U_inOrder(s.count, s.threads, s.count, moveText, [](size_t) {});
  Temp_raiseCounter(counter);
  Temp_raiseLabelCounter(firstEntry + static_cast<int>(s.count));
}

// Every function's text handed on in order as soon as it is final: each is
// renumbered here in its turn, while the workers convert the later ones.
void SSAGEN_conversion::finish(const std::function<void(std::string &&text)> &take) {
  State &s = *state_;
  const SSAGEN_functions &functions = s.functions;
  if (!s.ordered) {
    for (size_t k = 0; k < s.count; k++) {
      std::string text;
      convertHere(functions, k, s.improve, text);
      take(std::move(text));
    }
    return;
  }
  const int firstEntry = Temp_labelCounter();
  int64_t counter = Temp_wideCounter();
  auto done = [&](size_t k) {
    Converted &r = s.results[k];
    std::string text;
    if (r.inTurn) {
      Temp_raiseCounter(counter);
      Temp_raiseLabelCounter(firstEntry + static_cast<int>(k));
      convertHere(functions, k, s.improve, text);
      counter = Temp_wideCounter();
    } else {
      counter = std::max(counter, r.named);
      renumber(r, k, Temp_claimTemps(counter, r.fresh), firstEntry, text);
    }
    take(std::move(text));
  };
  s.ordered->finish(done);
  Temp_raiseCounter(counter);
  Temp_raiseLabelCounter(firstEntry + static_cast<int>(s.count));
}

// Converts the functions, spread over the workers, numbered in order.
void SSAGEN_convertAll(const SSAGEN_functions &functions, bool improve, std::vector<std::string> &pieces) {
  SSAGEN_conversion conversion(functions, improve);
  for (size_t k = 0; k < functions.count; k++) conversion.add();
  conversion.finish(pieces);
}

// Converts the functions, spread over the workers, each text handed on in order.
void SSAGEN_convertAll(const SSAGEN_functions &functions, bool improve,
                       const std::function<void(std::string &&text)> &take) {
  SSAGEN_conversion conversion(functions, improve);
  for (size_t k = 0; k < functions.count; k++) conversion.add();
  conversion.finish(take);
}

namespace {

// Writes the pieces of text to path, replacing the file; a failure ends the
// run (taking back every file of the run) with one line naming the file and
// the reason.
void writeFile(U_Outputs &outputs, const std::string &path, std::span<const std::string> pieces) {
  FILE *f = outputs.open(path, U_Outputs::Mode::Truncate);
  if (f == nullptr) fail("cannot open output file '" + path + "': " + strerror(errno));
  for (const std::string &piece : pieces) fwrite(piece.data(), 1, piece.size(), f);
  if (!outputs.close(f))
    fail("cannot write output file '" + outputs.failedPath() + "': " + outputs.reason());
}

// Writes text to path, as above.
void writeFile(U_Outputs &outputs, const std::string &path, const std::string &text) {
  writeFile(outputs, path, std::span<const std::string>(&text, 1));
}

}  // namespace

namespace {

// The elements open inside the top element of an instruction document,
// each one byte: its kind above, its child count (up to three) below; the
// texts of the label elements among them; and what they decide: the last
// list element to close with more than two children, and the largest
// label number.
class InsElements {
 public:
  // A start tag inside the innermost open element (or the top's own).
  void open(const char *name, size_t n) {
    bool inLabelList = false;
    if (!frames_.empty()) {
      uint8_t &parent = frames_.back();
      if ((parent & kCountMask) < kCountMask) parent++;
      inLabelList = (parent >> kKindShift) == kLabelList;
    }
    frames_.push_back(kindOf(name, n, inLabelList));
  }

  // A run of text of the innermost open element: a label's text is its last run.
  void text(const char *start, size_t n) {
    size_t depth = frames_.size();
    if (depth == 0 || (frames_.back() >> kKindShift) != kLabelText) return;
    if (!texts_.empty() && texts_.back().depth == depth)
      texts_.back() = {depth, start, n};
    else
      texts_.push_back({depth, start, n});
  }

  // The innermost open element ends: a list's children are checked, a
  // label's number taken.
  void close() {
    size_t depth = frames_.size();
    uint8_t frame = frames_.back();
    frames_.pop_back();
    unsigned kind = frame >> kKindShift;
    if ((kind == kTempList || kind == kLabelList) && (frame & kCountMask) > 2)
      offender = kind == kTempList ? "templist" : "labellist";  // the last one to close is reported
    if (kind == kLabelText) {
      std::string text;
      bool hasText = !texts_.empty() && texts_.back().depth == depth;
      if (hasText) {
        text.assign(texts_.back().start, texts_.back().n);
        texts_.pop_back();
      }
      maxLabel = std::max(maxLabel, INS_labelNumber(hasText ? text.c_str() : nullptr));
    }
  }

  const char *offender = nullptr;
  long maxLabel = -1;

 private:
  static constexpr unsigned kKindShift = 2;
  static constexpr uint8_t kCountMask = 3;
  enum : unsigned { kOther, kTempList, kLabelList, kLabelText };

  // The kind of an element named name[0, n), whose parent is a labellist or not.
  static uint8_t kindOf(const char *name, size_t n, bool inLabelList) {
    auto is = [&](const char *tag) { return strlen(tag) == n && memcmp(name, tag, n) == 0; };
    unsigned kind = is("templist")                      ? kTempList
                    : is("labellist")                   ? kLabelList
                    : is("temp_label")                  ? kLabelText
                    : inLabelList && is("label")        ? kLabelText
                                                        : kOther;
    return static_cast<uint8_t>(kind << kKindShift);
  }

  // The latest text of an open label element at depth.
  struct Text {
    size_t depth;
    const char *start;
    size_t n;
  };

  std::vector<uint8_t> frames_;
  std::vector<Text> texts_;
};

// What the inside of each function element decides, read by a part of the
// check scan: each one's InsElements results, in order.
class InsFunctionReader : public XMLItemReader {
 public:
  struct Facts {
    const char *offender;
    long maxLabel;
  };

  void open(size_t, const char *name, size_t n) override { elements_.open(name, n); }
  void text(size_t, const char *start, size_t n) override { elements_.text(start, n); }
  void close(size_t depth) override {
    elements_.close();
    if (depth != 1) return;
    facts.push_back({elements_.offender, elements_.maxLabel});
    elements_ = InsElements{};
  }

  std::vector<Facts> facts;

 private:
  InsElements elements_;
};

// What ssagen checks of the document before it converts anything, gathered
// in the one scan of the file: the first top-level element and its tag, its
// children (each must be a function; where each lies in the file), the list
// elements with more than two children and the largest label number.
class InsDocumentCheck : public XMLObserver {
 public:
  // A start tag: counts it as a child of its parent and notes what it is.
  void open(size_t depth, const char *name, size_t n, size_t at) override {
    if (depth == 1) {
      if (haveTop_) return;  // only the first top-level element is read
      haveTop_ = topOpen_ = true;
      topTag_.assign(name, n);
      elements_.open(name, n);
      return;
    }
    if (!topOpen_) return;
    if (depth == 2) {
      functions_++;
      if (!badChild_ && !(n == 8 && memcmp(name, "function", 8) == 0)) {
        badChild_ = true;
        badChildTag_.assign(name, n);
        ranges_.clear();
        ranges_.shrink_to_fit();
      }
      if (!badChild_) ranges_.push_back({at, 0});
    }
    elements_.open(name, n);
  }

  // Attributes are read from each function's own tree later.
  void attribute(const char *, size_t, const char *, size_t) override {}

  // A run of text: the text of a label element is its last run.
  void text(size_t depth, const char *start, size_t n) override {
    if (topOpen_ && depth != 0) elements_.text(start, n);
  }

  // An end: checks a list's children, takes a label's number, ends a function.
  void close(size_t depth, size_t end) override {
    if (!topOpen_) return;
    elements_.close();
    if (depth == 2 && !badChild_) {
      ranges_.back().end = end;
      if (onFunction) onFunction(ranges_.back());
    }
    if (depth == 1) topOpen_ = false;
  }

  // A function element is read whole: its inside by a reader of its part.
  bool isItem(const char *name, size_t n) const override { return n == 8 && memcmp(name, "function", 8) == 0; }
  std::unique_ptr<XMLItemReader> newItemReader() const override { return std::make_unique<InsFunctionReader>(); }

  // A whole function element: what its inside decided counts as though it
  // had been told element by element. (A function that is the top element
  // itself refuses the document by its tag, before the rest counts.)
  void item(size_t depth, const char *name, size_t n, size_t at, size_t end, size_t, XMLItemReader *reader,
            size_t k) override {
    open(depth, name, n, at);
    if (topOpen_) {
      const InsFunctionReader::Facts &facts = static_cast<InsFunctionReader *>(reader)->facts[k];
      if (facts.offender != nullptr) elements_.offender = facts.offender;
      elements_.maxLabel = std::max(elements_.maxLabel, facts.maxLabel);
    }
    close(depth, end);
  }

  // Whether refuse() lets the document pass.
  bool accepted() const {
    return haveTop_ && topTag_ == "root" && !badChild_ && elements_.offender == nullptr;
  }

  // Refuses the document as ssagen's checks do, in their order.
  void refuse(const std::string &input) const {
    if (!haveTop_) fail("nothing in the instruction XML file '" + input + "'");
    if (topTag_ != "root") fail("the instruction XML file '" + input + "' does not begin with <root>");
    if (badChild_) fail("<" + badChildTag_ + "> where a <function> was expected");
    if (elements_.offender != nullptr)
      fail(std::string("<") + elements_.offender + "> with more than two child elements");
  }

  // Where a function element lies in the file.
  struct Range {
    size_t start, end;
  };
  const std::vector<Range> &functions() const { return ranges_; }
  long functionCount() const { return functions_; }
  long maxLabel() const { return elements_.maxLabel; }
  // Called with each function element the scan has passed whole.
  std::function<void(const Range &)> onFunction;

 private:
  bool haveTop_ = false, topOpen_ = false;
  std::string topTag_;
  InsElements elements_;  // the open elements of the first top-level one
  long functions_ = 0;
  bool badChild_ = false;
  std::string badChildTag_;
  std::vector<Range> ranges_;
};

}  // namespace

// The whole run for base name base: the file is checked in one scan, then
// each function's element is read, converted and let go in turn. With
// workers, a function is converted as soon as the scan has passed its
// element; the results are taken once the scan has found nothing to refuse
// (and are dropped, the workers stopped, when it has).
int SSAGEN_run(const std::string &base, bool dump, bool dot, bool improve) {
  std::string input = base + ".6.ins";
  XMLFile file;
  if (!XMLFile_open(&file, input.c_str())) U_exit(255);
  InsDocumentCheck check;

  // The function elements as the scan finds them (the lock guards their
  // growth while workers read them).
  std::mutex foundLock;
  std::deque<InsDocumentCheck::Range> found;
  // Function k's element, read into a tree and taken apart again.
  auto read = [&](size_t k, std::string &name) {
    thread_local std::vector<char> bytes;  // of the function being read
    InsDocumentCheck::Range range;
    {
      std::lock_guard<std::mutex> held(foundLock);
      range = found[k];
    }
    XMLFile_copy(&file, range.start, range.end, bytes);
    AS_instrList direct;
    if (insbytes2func(bytes.data(), range.end - range.start, name, direct)) return direct;
    XMLElementTree tree(&file, range.start, range.end, bytes);
    const char *nameAttr = XMLNode_attr_val(tree.element(), "name");
    name = nameAttr != nullptr ? nameAttr : "";
    return insxml2func(tree.element());
  };
  SSAGEN_functions functions{0, read, nullptr, nullptr};
  std::optional<SSAGEN_conversion> conversion;
  if (!dump && !dot) conversion.emplace(functions, improve);
  check.onFunction = [&](const InsDocumentCheck::Range &range) {
    {
      std::lock_guard<std::mutex> held(foundLock);
      found.push_back(range);
    }
    if (conversion) conversion->add();
  };

  std::string unclosed;
  XMLCheck scanned = XMLFile_check(&file, &check, &unclosed);
  bool labelsFit = check.maxLabel() + 1 + check.functionCount() <= INT_MAX;
  if (conversion && !(scanned == XMLCheck::Complete && check.accepted() && labelsFit)) conversion->stop();
  if (scanned == XMLCheck::Failed) U_exit(255);
  if (scanned == XMLCheck::Unclosed)
    fail("the instruction XML file '" + input + "' ends early: <" + unclosed + "> is not closed");
  check.refuse(input);
  SSAGEN_startLabels(check.maxLabel(), check.functionCount(), input);

  // Each function's text is a piece of its own: the module never grows by
  // copying, and is written piece by piece.
  std::vector<std::string> module{SSAGEN_moduleStart(improve)};
  std::string report;
  std::optional<DOT_recorder> graphs;  // every function's flow graph, for B.7.dot
  if (dot) graphs.emplace();
  if (conversion) {
    conversion->finish(module);
  } else {
    // The liveness report and the graphs are made one function after another.
    for (size_t k = 0; k < found.size(); k++) {
      // Each function's records are given back once it is converted.
      U_mark mark = U_markWork();
      std::string name;
      AS_instrList instrs = read(k, name);
      module.emplace_back();
      SSAGEN_convertFunction(name, instrs, dump, module.back(), report, improve);
      module.back().shrink_to_fit();  // a piece holds its text, not the room it grew into
      U_releaseWork(mark);
    }
  }
  XMLFile_close(&file);

  module.push_back(CHK_declarations(module, ""));
  U_Outputs outputs;
  writeFile(outputs, base + ".7.ssa", std::span<const std::string>(module));
  if (dump) writeFile(outputs, base + ".7.dfa", report);
  if (dot) writeFile(outputs, base + ".7.dot", graphs->text());
  outputs.keep();
  return 0;
}
