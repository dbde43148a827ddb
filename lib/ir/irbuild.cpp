// The work of irbuild: the checks and translation of a program read from
// its syntax tree file, then the IR file in the chosen form.
#include "ir/irbuild.h"

#include <cstdio>
#include <string>

#include "ir/print_irp.h"
#include "semant/semant.h"
#include "semant/xml2ast.h"
#include "support/outfile.h"

namespace {

// Writes the function list in the chosen form to path, replacing the file;
// on failure reports it, removes the file and returns false. The text goes
// straight to the file: the parenthesised form of a long statement list is
// far larger than the program, so it is never held in memory as a whole.
bool writeProgram(const std::string &path, T_funcDeclList funcs, bool xml) {
  U_Outputs outputs;
  FILE *f = outputs.open(path, U_Outputs::Mode::Truncate);
  if (!f) {
    fprintf(stderr, "Could not open file '%s'\n", path.c_str());
    return false;
  }
  if (xml) fputs("<?xml version=\"1.0\"?>\n", f);
  printIRP_set(xml ? 1 : 0);
  printIRP_FuncDeclList(f, funcs);
  if (!outputs.close(f)) {
    fprintf(stderr, "Could not write file '%s': %s\n", outputs.failedPath().c_str(),
            outputs.reason().c_str());
    return false;  // the half-written file goes with outputs
  }
  outputs.keep();
  return true;
}

}  // namespace

// The whole run after the command line has been read.
int IRB_run(const std::string &base, bool xml, const std::string *checkSource) {
  std::string astName = base + ".2.ast";
  std::string irpName = base + ".3.irp";

  // The syntax tree is read a part at a time, never the whole document.
  A_prog prog = xmlprogfile(astName);
  if (prog == nullptr) return 1;

  Tr_setChecks(checkSource != nullptr, checkSource ? checkSource->c_str() : nullptr);
  T_funcDeclList funcs = transA_Prog(stderr, prog, IRB_slotSize);

  // Every check is done: only now is the output file touched.
  return writeProgram(irpName, funcs, xml) ? 0 : 1;
}

