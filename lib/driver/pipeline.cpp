// The whole pipeline in one process. Between two stages the data is put
// into the form the next program would read from the file, and the
// temporaries and labels start afresh as in a new process (the hand-offs);
// nothing is formatted unless its file is asked for.
#include "driver/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codegen/ins_handoff.h"
#include "codegen/llvmemit.h"
#include "dataflow/ssagen.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "front/srcparse.h"
#include "ir/irbuild.h"
#include "ir/irp_handoff.h"
#include "ir/print_irp.h"
#include "semant/ast_handoff.h"
#include "semant/semant.h"
#include "support/outfile.h"
#include "support/temp.h"
#include "support/util.h"

namespace {

// The save files of one stage, kept only when the stage ends well.
class SaveFiles {
 public:
  SaveFiles(const PIPE_options &options) : options_(options) {}

  // Whether the files are asked for at all.
  bool wanted() const { return !options_.savePrefix.empty(); }

  // Creates the file with the given suffix; null when none is asked for.
  FILE *open(const char *suffix) {
    if (!wanted()) return nullptr;
    std::string path = options_.savePrefix + suffix;
    FILE *f = outputs_.open(path, U_Outputs::Mode::Truncate);
    if (f == nullptr) failed(path, strerror(errno));
    return f;
  }

  // Closes every file and keeps them all.
  void keep() {
    if (!wanted()) return;
    if (!outputs_.closeAll()) failed(outputs_.failedPath(), outputs_.reason());
    outputs_.keep();
  }

 private:
  // Ends the run: a save file could not be written.
  [[noreturn]] void failed(const std::string &path, const std::string &reason) {
    fprintf(stderr, "Could not write file '%s': %s\n", path.c_str(), reason.c_str());
    outputs_.takeBack();
    U_exit(1);
  }

  const PIPE_options &options_;
  U_Outputs outputs_;
};

// Tells the caller that a stage begins.
void begin(const PIPE_options &options, PIPE_stage stage) {
  if (options.onStage) options.onStage(stage);
}

// srcparse: the tree of the source, and its listing and XML when saved.
A_prog parseStage(const std::string &source, const PIPE_options &options) {
  begin(options, PIPE_stage::srcparse);
  Temp_resetAll();
  A_prog prog = SRC_parse(source, options.baseName + ".brm");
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
  prog = AST_handOff(prog);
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

// llvmemit: each function's final instructions, captured as B.6.ins holds
// them, and the three listings when saved.
std::vector<INS_function *> emitStage(T_funcDeclList funcs, const PIPE_options &options) {
  begin(options, PIPE_stage::llvmemit);
  funcs = IRP_handOff(funcs);
  SaveFiles save(options);
  EMIT_listings listings{};
  listings.xml = save.open(".6.ins");
  listings.stm = save.open(".4.stm");
  listings.ins = save.open(".5.ins");
  const EMIT_listings *out = save.wanted() ? &listings : nullptr;
  if (out) fputs(EMIT_xmlHeader, out->xml);
  std::vector<INS_function *> captured;
  for (T_funcDeclList f = funcs; f != nullptr; f = f->tail) {
    if (f->head == nullptr) continue;
    // The function's records are given back once its instructions are captured.
    U_mark mark = U_markWork();
    AS_instrList final = EMIT_function(f->head, out);
    captured.push_back(INS_capture(f->head->name != nullptr ? f->head->name : "", final));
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
  std::string module = SSAGEN_moduleStart(true);
  std::string report;  // the liveness report, which bremc does not ask for
  for (INS_function *f : functions) {
    // The function's records are given back once it is converted.
    U_mark mark = U_markWork();
    SSAGEN_convertFunction(INS_name(f), INS_release(f), false, module, report);
    INS_free(f);
    U_releaseWork(mark);
  }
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
  A_prog prog = parseStage(source, options);
  T_funcDeclList funcs = buildStage(prog, options);
  std::vector<INS_function *> functions = emitStage(funcs, options);
  return ssaStage(functions, options);
}
