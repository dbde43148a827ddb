// The whole pipeline in one process. Between two stages the data is put
// into the form the next program would read from the file, and the
// temporaries and labels start afresh as in a new process (the hand-offs);
// nothing is formatted unless its file is asked for.
#include "driver/pipeline.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "codegen/ins_handoff.h"
#include "codegen/llvmemit.h"
#include "dataflow/ssagen.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "front/srcparse.h"
#include "ir/check_routines.h"
#include "ir/irbuild.h"
#include "ir/irp_handoff.h"
#include "ir/print_irp.h"
#include "semant/ast_handoff.h"
#include "semant/semant.h"
#include "support/outfile.h"
#include "support/parallel.h"
#include "support/temp.h"
#include "support/util.h"

namespace {

// The save files of one stage, kept only when the stage ends well; and the
// texts of the same files for onText, made in memory.
class SaveFiles {
 public:
  SaveFiles(const PIPE_options &options) : options_(options) {}
  ~SaveFiles() {
    for (Memory &m : memories_) {
      if (m.stream) fclose(m.stream);
      free(m.data);
    }
  }
  SaveFiles(const SaveFiles &) = delete;
  SaveFiles &operator=(const SaveFiles &) = delete;

  // Whether the files are asked for at all (as files or as texts).
  bool wanted() const { return !options_.savePrefix.empty() || options_.onText; }

  // Creates the file with the given suffix; null when none is asked for.
  FILE *open(const char *suffix) {
    if (options_.onText) {
      memories_.push_back(Memory{suffix, nullptr, nullptr, 0});
      Memory &m = memories_.back();
      m.stream = open_memstream(&m.data, &m.size);
      if (m.stream == nullptr) failed(suffix, strerror(errno));
      return m.stream;
    }
    return openFile(suffix);
  }

  // Closes every file and keeps them all; hands each text to onText.
  void keep() {
    for (Memory &m : memories_) {
      fclose(m.stream);
      m.stream = nullptr;
      if (FILE *f = openFile(m.suffix)) fwrite(m.data, 1, m.size, f);
    }
    if (!options_.savePrefix.empty()) {
      if (!outputs_.closeAll()) failed(outputs_.failedPath(), outputs_.reason());
      outputs_.keep();
    }
    for (Memory &m : memories_) options_.onText(m.suffix, std::string(m.data ? m.data : "", m.size));
  }

 private:
  // One file's text in memory.
  struct Memory {
    const char *suffix;
    FILE *stream;
    char *data;
    size_t size;
  };

  // Creates the save file with the given suffix; null when none is asked for.
  FILE *openFile(const char *suffix) {
    if (options_.savePrefix.empty()) return nullptr;
    std::string path = options_.savePrefix + suffix;
    FILE *f = outputs_.open(path, U_Outputs::Mode::Truncate);
    if (f == nullptr) failed(path, strerror(errno));
    return f;
  }

  // Ends the run: a save file could not be written.
  [[noreturn]] void failed(const std::string &path, const std::string &reason) {
    fprintf(stderr, "Could not write file '%s': %s\n", path.c_str(), reason.c_str());
    outputs_.takeBack();
    U_exit(1);
  }

  const PIPE_options &options_;
  U_Outputs outputs_;
  std::deque<Memory> memories_;  // a deque: the streams hold the addresses of data and size
};

// The records of one stage's product: made while the generation is open,
// given back by release (or when it goes out of scope).
class Generation {
 public:
  Generation() : pool_(U_newPool()) {}
  ~Generation() { release(); }
  Generation(const Generation &) = delete;
  Generation &operator=(const Generation &) = delete;

  void open() { U_swapWork(pool_); }
  void close() { U_swapWork(pool_); }
  void release() {
    if (pool_ != nullptr) U_freePool(pool_);
    pool_ = nullptr;
  }

 private:
  U_pool pool_;
};

// Tells the caller that a stage begins.
void begin(const PIPE_options &options, PIPE_stage stage) {
  if (options.onStage) options.onStage(stage);
}

// srcparse: the tree of the source, and its listing and XML when saved.
A_prog parseStage(const std::string &source, const PIPE_options &options, U_keptPools &parts) {
  begin(options, PIPE_stage::srcparse);
  Temp_resetAll();
  A_prog prog = SRC_parse(source, options.baseName + ".brm", &parts);
  SaveFiles save(options);
  if (FILE *f = save.open(".1.src")) printSRC_Prog(f, prog);
  if (FILE *f = save.open(".2.ast")) printAST_Prog(f, prog);
  save.keep();
  return prog;
}

// irbuild: the checked and translated functions, and their XML when saved.
T_funcDeclList buildStage(A_prog prog, const PIPE_options &options) {
  begin(options, PIPE_stage::irbuild);
  Temp_resetAll();
  U_keptPools positions;  // the tree's position records made by the hand-off
  prog = AST_handOff(prog, positions);
  Tr_setChecks(options.checks, options.checkSource.c_str());
  T_funcDeclList funcs = transA_Prog(stderr, prog, IRB_slotSize);
  SaveFiles save(options);
  if (FILE *f = save.open(".3.irp")) {
    fputs("<?xml version=\"1.0\"?>\n", f);
    printIRP_set(1);
    printIRP_FuncDeclList(f, funcs);
  }
  save.keep();
  return funcs;
}

// llvmemit without its listings, each function on a worker: every function's
// instructions, captured as B.6.ins holds them, numbered as made one after
// another.
//
// One after another, function k's fresh temporaries and labels would take
// the counters where function k - 1 left them; nothing else of a function's
// code depends on the functions before it. (The IR's temporaries are all
// below the counter, and its labels are named L<n> and after methods, which
// no label made here is.) So a worker makes function k's temporaries from
// the counter as the stage begins and its labels as relocatable names; in
// k's turn the capture is moved to the numbers the functions before it
// leave.
std::vector<INS_function *> emitInParallel(const std::vector<T_funcDecl> &decls) {
  const int64_t firstTemp = Temp_wideCounter();
  const int64_t firstLabel = Temp_labelCounter();
  struct Taken {
    int64_t temps = 0, labels = 0;
  };
  std::vector<Taken> taken(decls.size());
  std::vector<INS_function *> captured(decls.size());
  auto work = [&](size_t k) {
    // The IR's records are another thread's; this one registers only the
    // fresh ones. Label texts stay until the capture is moved.
    U_apart apart(true);
    Temp_raiseCounter(firstTemp);
    Temp_beginRelocatableLabels();
    T_funcDecl fd = decls[k];
    AS_instrList final = EMIT_function(fd, nullptr);
    captured[k] = INS_capture(fd->name != nullptr ? fd->name : "", final);
    taken[k] = {Temp_wideCounter() - firstTemp, Temp_endRelocatableLabels()};
  };
  // In order: where each function's numbers begin, and whether they run out
  // there, as they would one function after another.
  std::vector<int64_t> tempStart(decls.size()), labelStart(decls.size());
  int64_t temps = firstTemp, labels = firstLabel;
  auto done = [&](size_t k) {
    tempStart[k] = Temp_claimTemps(temps, taken[k].temps);
    labelStart[k] = Temp_claimLabels(labels, taken[k].labels);
  };
  unsigned threads = U_workerCount();
  U_inOrder(decls.size(), threads, decls.size(), work, done);
  // Then every capture is moved to its numbers, each on a worker.
  auto relocate = [&](size_t k) {
    if (!INS_relocate(captured[k], static_cast<int32_t>(firstTemp), tempStart[k] - firstTemp, labelStart[k],
                      taken[k].labels)) {
      fprintf(stderr, "internal error: the instructions of function %zu cannot be renumbered\n", k);
      abort();
    }
  };
  U_inOrder(decls.size(), threads, decls.size(), relocate, [](size_t) {});
  Temp_raiseCounter(temps);
  Temp_raiseLabelCounter(static_cast<int>(labels));
  return captured;
}

// llvmemit: each function's final instructions, captured as B.6.ins holds
// them, and the three listings when saved.
std::vector<INS_function *> emitStage(T_funcDeclList funcs, const PIPE_options &options) {
  begin(options, PIPE_stage::llvmemit);
  SaveFiles save(options);
  if (!save.wanted() && U_workerCount() > 1) {
    // Each function handed off and emitted on a worker.
    IRP_handedOff handedOff;
    IRP_handOffEach(funcs, handedOff);
    return emitInParallel(handedOff.functions);
  }
  funcs = IRP_handOff(funcs);
  EMIT_listings listings{};
  listings.xml = save.open(".6.ins");
  listings.stm = save.open(".4.stm");
  listings.ins = save.open(".5.ins");
  const EMIT_listings *out = save.wanted() ? &listings : nullptr;
  std::vector<T_funcDecl> decls;
  for (T_funcDeclList f = funcs; f != nullptr; f = f->tail)
    if (f->head != nullptr) decls.push_back(f->head);
  if (out) fputs(EMIT_xmlHeader, out->xml);
  std::vector<INS_function *> captured;
  for (T_funcDecl fd : decls) {
    // The function's records are given back once its instructions are captured.
    U_mark mark = U_markWork();
    AS_instrList final = EMIT_function(fd, out);
    captured.push_back(INS_capture(fd->name != nullptr ? fd->name : "", final));
    U_releaseWork(mark);
  }
  if (out) fputs(EMIT_xmlTrailer, out->xml);
  save.keep();
  return captured;
}

// ssagen: the module text, and its file when saved.
std::string ssaStage(const std::vector<INS_function *> &functions, const PIPE_options &options) {
  begin(options, PIPE_stage::ssagen);
  Temp_resetAll();
  long maxLabel = -1;
  for (const INS_function *f : functions) maxLabel = std::max(maxLabel, INS_maxLabel(f));
  SSAGEN_startLabels(maxLabel, static_cast<long>(functions.size()), options.baseName + ".6.ins");
  // Each function's text is a piece of its own: handed on as soon as it is
  // final, or joined once all are made (the module never grows by copying,
  // and the captured instructions, given back one by one, are returned to
  // the system before the join).
  auto read = [&](size_t k, std::string &name) {
    name = INS_name(functions[k]);
    return INS_release(functions[k]);
  };
  auto marked = [&](size_t k) { return INS_holdsByte(functions[k], '\x01'); };
  auto forget = [&](size_t k) { INS_free(functions[k]); };
  const SSAGEN_functions all{functions.size(), read, marked, forget};
  if (options.onModule) {
    // Each piece goes on as soon as it is final, and to the save file.
    SaveFiles save(options);
    FILE *f = save.open(".7.ssa");
    CHK_calls calls;
    auto give = [&](const std::string &piece) {
      if (f) fwrite(piece.data(), 1, piece.size(), f);
      options.onModule(piece);
    };
    give(SSAGEN_moduleStart(true));
    SSAGEN_convertAll(all, true, [&](std::string &&piece) {
      calls.scan(piece);
      give(piece);
    });
    give(calls.declarations());
    save.keep();
    return "";
  }
  std::vector<std::string> pieces{SSAGEN_moduleStart(true)};
  SSAGEN_convertAll(all, true, pieces);
  malloc_trim(0);
  size_t size = 0;
  for (const std::string &piece : pieces) size += piece.size();
  std::string module;
  module.reserve(size);
  for (std::string &piece : pieces) {
    module += piece;
    std::string().swap(piece);
  }
  module += CHK_declarations(module);
  SaveFiles save(options);
  if (FILE *f = save.open(".7.ssa")) fwrite(module.data(), 1, module.size(), f);
  save.keep();
  return module;
}

}  // namespace

// The name of a stage's program.
const char *PIPE_stageName(PIPE_stage stage) {
  switch (stage) {
    case PIPE_stage::srcparse: return "srcparse";
    case PIPE_stage::irbuild: return "irbuild";
    case PIPE_stage::llvmemit: return "llvmemit";
    case PIPE_stage::ssagen: return "ssagen";
  }
  return "";
}

// Runs the four stages in memory and returns the module.
std::string PIPE_compile(const std::string &source, const PIPE_options &options) {
  // The syntax tree and the IR trees have pools of their own, each given
  // back once the next stage has made what it hands on.
  Generation tree, ir;
  auto treeParts = std::make_unique<U_keptPools>();  // the records of a tree parsed in parts
  tree.open();
  A_prog prog = parseStage(source, options, *treeParts);
  tree.close();
  if (options.lastStage == PIPE_stage::srcparse) return "";
  ir.open();
  T_funcDeclList funcs = buildStage(prog, options);
  ir.close();
  tree.release();
  treeParts.reset();
  if (options.lastStage == PIPE_stage::irbuild) return "";
  std::vector<INS_function *> functions = emitStage(funcs, options);
  ir.release();
  if (options.lastStage == PIPE_stage::llvmemit) return "";
  return ssaStage(functions, options);
}
