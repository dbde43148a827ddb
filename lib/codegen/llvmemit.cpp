// The work of llvmemit: canonicalisation, instruction selection, the block
// graph and the listings of every function, in the order of the file.
#include "codegen/llvmemit.h"
#include "support/util.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codegen/assemblock.h"
#include "codegen/bg.h"
#include "codegen/canon.h"
#include "codegen/llvmgen.h"
#include "codegen/print_ins.h"
#include "codegen/print_stm.h"
#include "ir/print_irp.h"
#include "ir/xml2irp.h"
#include "support/outfile.h"
#include "support/parallel.h"
#include "support/temp.h"
#include "support/util.h"
#include "xml/lxml.h"
#include "xml/xmlstream.h"

const char EMIT_xmlHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
const char EMIT_xmlTrailer[] = "</root>\n";

namespace {

// Opens path for appending; a file that cannot be opened ends the run with
// status -1, taking back the files opened before it.
FILE *appendTo(U_Outputs &outputs, const std::string &path) {
  FILE *f = outputs.open(path, U_Outputs::Mode::Append);
  if (f == nullptr) {
    fprintf(stderr, "Error: Cannot open output file '%s'\n", path.c_str());
    U_exit(-1);
  }
  return f;
}

// The text of the label that a block's first statement defines.
const char *blockLabel(T_stmList block) {
  if (block != nullptr && block->head != nullptr && block->head->kind == T_LABEL)
    return Temp_labelstring(block->head->u.LABEL);
  return "";
}

}  // namespace

namespace {

// The function list of an IR file as the check scan finds it: the first
// top-level element and, nested in it, the chain of list elements, each of
// which holds a function and the rest of the list. For each link: its child
// count (up to two), where its first FuncDecl child lies and whether it has
// a FuncDeclList child (the next link).
class IrpChain : public XMLObserver {
 public:
  // A start tag: a child of the innermost open link, or the first link.
  void open(size_t depth, const char *name, size_t n, size_t at) override {
    if (depth == 1) {
      if (haveTop_) return;  // only the first top-level element is read
      haveTop_ = true;
      topTag_.assign(name, n);
      links_.push_back(Link{});
      openLinks_ = 1;
      return;
    }
    if (funcDepth_ != 0 && depth > funcDepth_) {
      size_t &deepest = links_[funcLink_].depth;
      deepest = std::max(deepest, depth - funcDepth_);
    }
    if (depth - 1 != openLinks_) return;  // not a child of the innermost open link
    Link &link = links_[depth - 2];
    if (link.count < 2) link.count++;
    if (!link.hasFunc && n == 8 && memcmp(name, "FuncDecl", 8) == 0) {
      link.hasFunc = true;
      link.start = at;
      funcDepth_ = depth;
      funcLink_ = depth - 2;
    } else if (!link.hasList && n == 12 && memcmp(name, "FuncDeclList", 12) == 0) {
      link.hasList = true;
      links_.push_back(Link{});
      openLinks_ = depth;
    }
  }

  // Attributes are read from each function's own tree later.
  void attribute(const char *, size_t, const char *, size_t) override {}
  // Text is read from each function's own tree later.
  void text(size_t, const char *, size_t) override {}

  // An end: a function's element ends, or an open link closes.
  void close(size_t depth, size_t end) override {
    if (depth == funcDepth_) {
      links_[funcLink_].end = end;
      funcDepth_ = 0;
      if (onFunction) onFunction(funcLink_, links_[funcLink_].start, end);
    }
    if (depth == openLinks_) openLinks_--;
  }

  // A function's element is read whole.
  bool isItem(const char *name, size_t n) const override { return n == 8 && memcmp(name, "FuncDecl", 8) == 0; }

  // A whole function element: its start and end as open() and close() take
  // them, its depth as the opens inside it would have raised the deepest.
  void item(size_t depth, const char *name, size_t n, size_t at, size_t end, size_t deepest, XMLItemReader *,
            size_t) override {
    open(depth, name, n, at);
    if (funcDepth_ != 0 && depth + deepest > funcDepth_) {
      size_t &below = links_[funcLink_].depth;
      below = std::max(below, depth + deepest - funcDepth_);
    }
    close(depth, end);
  }

  // Goes through the functions in the order the list gives them: builds the
  // tree of each one's element, has convert read it, lets the tree go and
  // hands the declaration to use, which returns false to stop.
  template <class Convert, class Use>
  void forEach(XMLFile *file, Convert &&convert, Use &&use) {
    for (size_t k = 0; k < links_.size(); k++) {
      const Link &link = links_[k];
      if (link.count == 0) break;
      const char *tag = k == 0 ? topTag_.c_str() : "FuncDeclList";
      if (!link.hasFunc) xmlirpMissingChild(tag, "FuncDecl");
      T_funcDecl fd = convert(XMLElementTree(file, link.start, link.end, scratch_).element());
      if (!use(fd)) return;
      if (link.count == 1) break;
      if (!link.hasList) xmlirpMissingChild(tag, "FuncDeclList");
    }
  }

  // Whether the file has an element.
  bool haveTop() const { return haveTop_; }

  // Called when the scan has passed the whole element of link's function,
  // at [start, end).
  std::function<void(size_t link, size_t start, size_t end)> onFunction;

  // One link as the list reader takes it: the tag it is read as, and
  // whether its function is there (then where it lies), whether the walk
  // ends with it, and whether its rest is missing.
  struct Step {
    const char *tag;
    bool hasFunc;
    size_t start, end;
    bool last, restMissing;
  };
  // The links forEach goes through, up to the one it ends or is refused at.
  std::vector<Step> steps() const {
    std::vector<Step> walk;
    for (size_t k = 0; k < links_.size(); k++) {
      const Link &link = links_[k];
      if (link.count == 0) break;
      bool last = link.count == 1 || !link.hasFunc;
      walk.push_back({k == 0 ? topTag_.c_str() : "FuncDeclList", link.hasFunc, link.start, link.end, last,
                      !last && !link.hasList});
      if (last || !link.hasList) break;
    }
    return walk;
  }

  // Where a function's element lies, and how deep it goes.
  struct Range {
    size_t start, end, depth;
  };
  // Each function's element, in the order forEach takes them, once forEach
  // has gone through the list without a refusal.
  std::vector<Range> functionRanges() const {
    std::vector<Range> ranges;
    for (const Link &link : links_) {
      if (link.count == 0 || !link.hasFunc) break;
      ranges.push_back({link.start, link.end, link.depth});
      if (link.count == 1 || !link.hasList) break;
    }
    return ranges;
  }

 private:
  struct Link {
    int count = 0;
    bool hasFunc = false, hasList = false;
    size_t start = 0, end = 0;  // of the first FuncDecl child
    size_t depth = 0;           // of its deepest element, below it
  };

  bool haveTop_ = false;
  std::string topTag_;
  std::vector<Link> links_;
  size_t openLinks_ = 0;  // the links open now lie at depths 1 to this
  size_t funcDepth_ = 0;  // the depth of the FuncDecl being read (0: none)
  size_t funcLink_ = 0;   // the link it belongs to
  std::vector<char> scratch_;  // the bytes of the element being read
};

// Maps the IR file at path and checks it in one scan, refusing it (status
// -1) when it ends early or holds no element; false when it cannot be read
// or an end tag does not match (its message written). beforeExit, when
// given, is called before a refusal ends the run.
bool checkProgram(const std::string &path, XMLFile *file, IrpChain *chain,
                  const std::function<void()> &beforeExit = nullptr) {
  if (!XMLFile_open(file, path.c_str())) return false;
  std::string unclosed;
  XMLCheck scanned = XMLFile_check(file, chain, &unclosed);
  if (scanned == XMLCheck::Failed) return false;
  if (scanned == XMLCheck::Unclosed || !chain->haveTop()) {
    if (beforeExit) beforeExit();
    if (scanned == XMLCheck::Unclosed)
      fprintf(stderr, "Error: The VexaIR+ XML file '%s' ends early: <%s> is not closed\n", path.c_str(),
              unclosed.c_str());
    else
      fputs("Error: Nothing in the VexaIR+ XML file\n", stderr);
    U_exit(-1);
  }
  return true;
}

// The refusal of a file that gives no function.
[[noreturn]] void noFunctions() {
  fputs("Error: No function decl list in the VexaIR+ XML file\n", stderr);
  U_exit(-1);
}

}  // namespace

// Reads the function list of the IR file at path: one check scan of the
// file, then each function from a tree of its own element.
T_funcDeclList EMIT_readProgram(const std::string &path) {
  XMLFile file;
  IrpChain chain;
  T_funcDeclList funcs = nullptr;
  T_funcDeclList *next = &funcs;
  if (checkProgram(path, &file, &chain))
    chain.forEach(&file, xmlirpfuncdecl, [&next](T_funcDecl fd) {
      *next = T_FuncDeclList(fd, nullptr);
      next = &(*next)->tail;
      return true;
    });
  XMLFile_close(&file);
  if (funcs == nullptr) noFunctions();
  return funcs;
}

// Takes one function through code generation, listing each stage.
AS_instrList EMIT_function(T_funcDecl fd, const EMIT_listings *listings) {
  const char *name = fd->name != nullptr ? fd->name : "";
  if (listings) {
    fprintf(listings->xml, "<function name=\"%s\">\n", name);
    fputs("------Original IR Tree------\n", listings->stm);
    printIRP_set(0);
    printIRP_FuncDecl(listings->stm, fd);
    fputs("\n\n", listings->stm);
  }

  T_stmList linear = C_linearize(fd->stm);
  if (listings) {
    fputs("------Linearized IR Tree------\n", listings->stm);
    printStm_StmList(listings->stm, linear, 0);
    fputs("\n\n", listings->stm);
  }

  C_block blocks = C_basicBlocks(linear);
  if (listings) {
    fputs("------Basic Blocks------\n", listings->stm);
    for (C_stmListList b = blocks.stmLists; b != nullptr; b = b->tail) {
      fprintf(listings->stm, "For Label=%s\n", blockLabel(b->head));
      printStm_StmList(listings->stm, b->head, 0);
    }
    fputs("\n\n", listings->stm);
  }

  T_stmList canonical = C_traceSchedule(blocks);
  if (listings) {
    fputs("------Canonical IR Tree------\n", listings->stm);
    printStm_StmList(listings->stm, canonical, 0);
    fputs("\n\n", listings->stm);
  }

  C_block selectBlocks = C_basicBlocks(canonical);
  AS_instrList prolog = llvmprolog(fd->name, fd->args, fd->ret_type);
  AS_blockList asBlocks = nullptr;
  AS_blockList lastBlock = nullptr;  // appending at the last cell keeps this linear
  for (C_stmListList b = selectBlocks.stmLists; b != nullptr; b = b->tail) {
    AS_blockList cell = AS_BlockList(AS_Block(llvmbody(b->head)), nullptr);
    if (lastBlock == nullptr) asBlocks = cell;
    else AS_BlockSplice(lastBlock, cell);
    lastBlock = cell;
  }
  AS_instrList epilog = llvmepilog(selectBlocks.label);
  G_nodeList nodes = Create_bg(asBlocks);
  if (listings) {
    fprintf(listings->ins, "\n------For function ----- %s\n\n", name);
    fputs("------Basic Block Graph---------\n", listings->ins);
    Show_bg(listings->ins, nodes);
  }

  AS_instrList final = AS_traceSchedule(asBlocks, prolog, epilog, false);
  if (listings) {
    fputs("------~Final traced AS instructions ---------\n", listings->ins);
    AS_printInstrList(listings->ins, final, Temp_name());
    AS_print_xml(listings->xml, final, Temp_name());
    fputs("</function>\n", listings->xml);
  }
  return final;
}

namespace {

// A function read again: reading re-types its temporaries, and the types
// they had before (those the whole file leaves them with) are put back.
T_funcDecl readRestoringTypes(XMLNode *element, std::vector<std::pair<Temp_temp, T_type>> &retyped) {
  retyped.clear();
  T_funcDecl fd = xmlirpfuncdecl(element);
  for (auto t = retyped.rbegin(); t != retyped.rend(); ++t) t->first->type = t->second;
  return fd;
}

// Whether a write to one of the listings failed.
bool writeFailed(const EMIT_listings &out) { return ferror(out.stm) || ferror(out.ins) || ferror(out.xml); }

// The generation of every function on the workers, after the first reading
// of the whole file on this thread.
//
// One after another, function k's code and listings depend on the
// functions before it only through the counters its fresh temporaries and
// labels start from: every temporary the file names has the type the whole
// file leaves it with, and all of them lie below the counter. So a worker
// reads function k with temporaries of its own, gives them those types,
// and makes its fresh temporaries and labels with relocatable names; in
// k's turn the names are renumbered from where the functions before it end
// and the listings are appended. Functions are taken a batch at a time
// (generated, numbered in order, renumbered, written in order), up to eight
// a thread and as many as fit a budget of listings guessed from the bytes
// and depth of their elements, so that memory holds two batches' listings:
// the one being written and the next, which the workers generate
// meanwhile. A function beyond the budget (the first section indents a
// whole tree: a deep one makes a listing far larger than the file), or a
// large one, is generated in its turn on this thread, straight into the
// files.
class ParallelEmit {
 public:
  ParallelEmit(XMLFile &file, std::vector<IrpChain::Range> ranges, U_Outputs &outputs, const EMIT_listings &out,
               std::vector<std::pair<Temp_temp, T_type>> &retyped)
      : file_(file), ranges_(std::move(ranges)), outputs_(outputs), out_(out), retyped_(retyped) {}

  // Generates and writes every function, in order. While this thread
  // writes one batch, and generates the large functions after it in their
  // turn, the workers generate the next batch.
  void run() {
    types_ = Temp_typesNow();
    firstTemp_ = temps_ = Temp_wideCounter();
    labels_ = Temp_labelCounter();
    const size_t most = 8 * size_t(threads_);
    std::vector<Listings> written;  // generated and renumbered, not yet written
    for (size_t k = 0; k < ranges_.size() && !failed_;) {
      size_t from = k;
      while (from < ranges_.size() && inTurnOnly(from)) from++;
      size_t end = from, bytes = 0;
      while (end < ranges_.size() && end - from < most && !inTurnOnly(end) && bytes + guess(end) <= kBudget)
        bytes += guess(end++);
      std::vector<Listings> next(end - from);
      std::function<void(size_t)> work = [&](size_t i) { generate(from + i, next[i]); };
      std::optional<U_orderedWork> generating;  // it keeps a reference to work
      if (end > from) {
        generating.emplace(threads_, end - from, work);
        generating->add(end - from);
      }
      write(written);
      for (; k < from && !failed_; k++) inTurn(k);
      if (!generating || failed_) break;  // a generation begun is stopped and dropped
      generating->finish([&](size_t i) { number(next[i], from + i); });
      generating.reset();
      U_inOrder(next.size(), threads_, next.size(),
                [&](size_t i) { renumber(next[i], from + i); }, [](size_t) {});
      written = std::move(next);
      k = end;
    }
    write(written);
  }

 private:
  // The listings a batch may hold in memory, as guessed.
  static constexpr size_t kBudget = size_t(128) << 20;

  // The largest element a worker generates: a larger one would keep a
  // batch waiting for it, and is no quicker on a worker than here.
  static constexpr size_t kLarge = size_t(256) << 10;

  // Whether function k is generated in its turn on this thread: its
  // element is large, or its listings may be.
  bool inTurnOnly(size_t k) const { return ranges_[k].end - ranges_[k].start > kLarge || guess(k) > kBudget; }

  // A guess at the bytes of function k's listings, from the bytes and the
  // depth of its element: the first section indents every node by its
  // depth, and most nodes lie far above the deepest.
  size_t guess(size_t k) const {
    const IrpChain::Range &r = ranges_[k];
    size_t bytes = r.end - r.start, depth = r.depth + 16;
    return bytes > SIZE_MAX / depth ? SIZE_MAX : bytes * depth / 8;
  }

  // One function's listings, and the fresh numbers it took.
  struct Listings {
    std::string text[3];  // B.4.stm, B.5.ins, B.6.ins
    Temp_run temps, labels;
  };

  // Function k's declaration, read from its element.
  template <class Read> T_funcDecl readFunction(size_t k, Read &&read) {
    thread_local std::vector<char> bytes;
    return read(XMLElementTree(&file_, ranges_[k].start, ranges_[k].end, bytes).element());
  }

  // Generates function k on this worker into listings in memory.
  void generate(size_t k, Listings &l) {
    U_apart apart;
    T_funcDecl fd = readFunction(k, xmlirpfuncdecl);
    Temp_retype(types_);
    Temp_raiseCounter(firstTemp_);
    Temp_beginRelocatable();
    Temp_beginRelocatableLabels();
    char *data[3] = {};
    size_t size[3] = {};
    FILE *streams[3];
    for (int i = 0; i < 3; i++) {
      streams[i] = open_memstream(&data[i], &size[i]);
      if (streams[i] == nullptr) U_outOfMemory();
    }
    EMIT_listings listings{streams[0], streams[1], streams[2]};
    EMIT_function(fd, &listings);
    for (int i = 0; i < 3; i++) {
      fclose(streams[i]);
      l.text[i].assign(data[i], size[i]);
      free(data[i]);
    }
    l.temps.count = Temp_endRelocatable();
    l.labels.count = Temp_endRelocatableLabels();
  }

  // Function k's fresh numbers, taken in its turn after those before it.
  void number(Listings &l, size_t k) {
    if (l.temps.count < 0) internalError(k);
    l.temps.first = Temp_claimTemps(temps_, l.temps.count);
    l.labels.first = Temp_claimLabels(labels_, l.labels.count);
  }

  // Function k's listings with its fresh names made numbers.
  static void renumber(Listings &l, size_t k) {
    for (std::string &text : l.text) {
      std::string moved;
      if (!Temp_relocate(text, l.temps, l.labels, moved)) internalError(k);
      text.swap(moved);
    }
  }

  // Appends a batch's listings to the files and lets them go: the three
  // files at once, each on a thread of its own, function after function.
  // When writes fail, the run names the one a writer taking the functions
  // in turn (and of each function B.4.stm, B.5.ins, B.6.ins) would have
  // met first.
  void write(std::vector<Listings> &batch) {
    FILE *files[3] = {out_.stm, out_.ins, out_.xml};
    size_t failedAt[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
    auto writeFile = [&](size_t f) {
      for (size_t k = 0; k < batch.size(); k++) {
        std::string &text = batch[k].text[f];
        if (failedAt[f] == SIZE_MAX && !outputs_.write(files[f], text.data(), text.size())) failedAt[f] = k;
        std::string().swap(text);
      }
    };
    if (!batch.empty() && !failed_) {
      U_atOnce(3, writeFile);
      int first = -1;
      for (int f = 0; f < 3; f++)
        if (failedAt[f] != SIZE_MAX && (first < 0 || failedAt[f] < failedAt[first])) first = f;
      if (first >= 0) {
        failed_ = true;
        outputs_.blame(files[first]);
      }
    }
    std::vector<Listings>().swap(batch);
  }

  // Function k generated on this thread, in its turn, into the files.
  void inTurn(size_t k) {
    Temp_raiseCounter(temps_);
    Temp_raiseLabelCounter(static_cast<int>(labels_));
    U_mark mark = U_markWork();
    T_funcDecl fd = readFunction(k, [&](XMLNode *element) { return readRestoringTypes(element, retyped_); });
    EMIT_function(fd, &out_);
    U_releaseWork(mark);
    temps_ = Temp_wideCounter();
    labels_ = Temp_labelCounter();
    failed_ = writeFailed(out_);
  }

  // Ends the run on a fault of this program: a listing that cannot be renumbered.
  [[noreturn]] static void internalError(size_t k) {
    fprintf(stderr, "internal error: the listings of function %zu cannot be renumbered\n", k);
    abort();
  }

  XMLFile &file_;
  std::vector<IrpChain::Range> ranges_;
  U_Outputs &outputs_;
  const EMIT_listings &out_;
  std::vector<std::pair<Temp_temp, T_type>> &retyped_;
  unsigned threads_ = U_workerCount();
  Temp_types types_;
  int64_t firstTemp_ = 0, temps_ = 0, labels_ = 0;
  bool failed_ = false;
};

}  // namespace

namespace {

// The temporaries named by the function at [start, end) of the file, read
// apart on this worker: read one after another, each function re-types the
// temporaries it names, its last temp element of a number giving the type.
std::vector<std::pair<int32_t, T_type>> namedBy(XMLFile &file, size_t start, size_t end) {
  U_apart apart;
  thread_local std::vector<char> bytes;
  xmlirpfuncdecl(XMLElementTree(&file, start, end, bytes).element());
  return Temp_madeSinceReset();
}

// Takes a step of the first reading in its turn: names the temporaries its
// function named with the types it left them with, counts the function,
// and refuses the list where the reader would.
void takeStep(const IrpChain::Step &step, std::vector<std::pair<int32_t, T_type>> &named, size_t &functions) {
  if (!step.hasFunc) xmlirpMissingChild(step.tag, "FuncDecl");
  for (const auto &[num, type] : named) xmlirpNameTemp(num, type);
  std::vector<std::pair<int32_t, T_type>>().swap(named);
  functions++;
  if (step.restMissing) xmlirpMissingChild(step.tag, "FuncDeclList");
}

// The first reading of every function, on the workers: the refusals and
// the temporaries as reading the file in order gives them, and the number
// of functions read. A worker reads function k with temporaries of its own,
// and in k's turn each number it named is named here.
size_t readInParallel(XMLFile &file, const std::vector<IrpChain::Step> &steps) {
  std::vector<std::vector<std::pair<int32_t, T_type>>> named(steps.size());
  auto work = [&](size_t k) {
    if (steps[k].hasFunc) named[k] = namedBy(file, steps[k].start, steps[k].end);
  };
  size_t functions = 0;
  auto done = [&](size_t k) { takeStep(steps[k], named[k], functions); };
  unsigned threads = U_workerCount();
  U_inOrder(steps.size(), threads, 8 * size_t(threads), work, done);
  return functions;
}

// The first reading begun during the check scan: the workers read each
// function as soon as the scan has passed its element. When the scan is
// done, the functions the list reader takes are the first ones found (the
// list in its usual form, each function before the rest of its list); their
// results are taken in order and the others dropped. A list in another
// form is read again by readInParallel.
class EarlyReading {
 public:
  EarlyReading(XMLFile &file, IrpChain &chain) : file_(file), ordered_(U_workerCount(), SIZE_MAX, work_) {
    chain.onFunction = [this](size_t link, size_t start, size_t end) {
      {
        std::lock_guard<std::mutex> held(lock_);
        found_.push_back(Found{link, start, end, {}});
      }
      ordered_.add(1);
    };
  }

  // Takes the first reading of the walk's functions in order, as
  // readInParallel does; false (nothing taken) when they are not the first
  // functions found.
  bool finish(const std::vector<IrpChain::Step> &steps, size_t &functions) {
    size_t withFunc = 0;
    while (withFunc < steps.size() && steps[withFunc].hasFunc) withFunc++;
    if (found_.size() < withFunc) return false;
    for (size_t k = 0; k < withFunc; k++)
      if (found_[k].link != k) return false;
    ordered_.finish([&](size_t k) { takeStep(steps[k], found_[k].named, functions); }, withFunc);
    std::vector<std::pair<int32_t, T_type>> none;
    if (withFunc < steps.size()) takeStep(steps[withFunc], none, functions);  // refused there
    return true;
  }

 private:
  // A function the scan has passed, and the temporaries it named.
  struct Found {
    size_t link, start, end;
    std::vector<std::pair<int32_t, T_type>> named;
  };

  XMLFile &file_;
  std::mutex lock_;  // over found_, which grows while the workers read it
  std::deque<Found> found_;  // grown at the end: an entry stays where it is
  std::function<void(size_t)> work_ = [this](size_t i) {
    Found *f;
    {
      std::lock_guard<std::mutex> held(lock_);
      f = &found_[i];
    }
    f->named = namedBy(file_, f->start, f->end);
  };
  U_orderedWork ordered_;  // last: it stops before the members it uses go
};

}  // namespace

// The whole run for base name base. The file is checked in one scan and
// every function read once, as a refusal must come before any output; then
// each function is read again, taken through code generation and let go.
// Reading a function re-types its temporaries, and the first reading left
// each with the type of its last occurrence in the file, which the
// generation of every function sees: the second reading puts back the types
// it changed. Every output is checked: a failed write ends the run with
// status -1 and takes back what it appended, so earlier runs' sections
// survive whole.
int EMIT_run(const std::string &base) {
  std::string path = base + ".3.irp";
  XMLFile file;
  IrpChain chain;
  size_t functions = 0;
  xmlirpTrackTemps();
  if (U_workerCount() > 1) {
    std::optional<EarlyReading> early(std::in_place, file, chain);
    bool checked = checkProgram(path, &file, &chain, [&] { early.reset(); });
    if (checked && !early->finish(chain.steps(), functions)) {
      early.reset();
      functions = readInParallel(file, chain.steps());
    }
  } else if (checkProgram(path, &file, &chain)) {
    U_mark mark = U_markWork();
    chain.forEach(&file, xmlirpfuncdecl, [&](T_funcDecl) {
      U_releaseWork(mark);
      functions++;
      return true;
    });
  }
  if (functions == 0) noFunctions();

  U_Outputs outputs;
  EMIT_listings out{};
  out.xml = appendTo(outputs, base + ".6.ins");
  out.stm = appendTo(outputs, base + ".4.stm");
  out.ins = appendTo(outputs, base + ".5.ins");
  fputs(EMIT_xmlHeader, out.xml);
  std::vector<std::pair<Temp_temp, T_type>> retyped;
  xmlirpLogTypes(&retyped);
  if (U_workerCount() > 1 && functions > 1) {
    ParallelEmit(file, chain.functionRanges(), outputs, out, retyped).run();
  } else {
    U_mark mark{};
    auto convert = [&](XMLNode *element) {
      // Each function's records are given back once its listings are written.
      mark = U_markWork();
      return readRestoringTypes(element, retyped);
    };
    chain.forEach(&file, convert, [&](T_funcDecl fd) {
      EMIT_function(fd, &out);
      U_releaseWork(mark);
      return !writeFailed(out);  // reported below
    });
  }
  xmlirpLogTypes(nullptr);
  XMLFile_close(&file);
  fputs(EMIT_xmlTrailer, out.xml);
  if (!outputs.closeAll()) {
    fprintf(stderr, "Error: Cannot write output file '%s': %s\n", outputs.failedPath().c_str(),
            outputs.reason().c_str());
    return -1;
  }
  outputs.keep();
  return 0;
}
