// irbuild: reads the AST file B.2.ast, checks and translates the program,
// and writes its VexaIR+ functions to B.3.irp in the parenthesised form or,
// with -f xml, in the XML form.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ir/print_irp.h"
#include "semant/semant.h"
#include "semant/xml2ast.h"
#include "support/outfile.h"
#include "support/util.h"
#include "xml/lxml.h"

namespace {

// The size in bytes of one object slot and array element.
constexpr int kSlotSize = 8;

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

// The whole run after the command line has been read.
int run(const std::string &base, bool xml) {
  std::string astName = base + ".2.ast";
  std::string irpName = base + ".3.irp";

  XMLDocument doc{};
  if (!XMLDocument_load(&doc, astName.c_str())) return 1;
  if (doc.unclosed) {
    fprintf(stderr, "File '%s' ends early: <%s> is not closed\n", astName.c_str(),
            doc.unclosed->tag);
    return 1;
  }
  if (!doc.root || doc.root->children.count == 0) xmlnoprog();
  A_prog prog = xmlprog(XMLNode_child(doc.root, 0));

  T_funcDeclList funcs = transA_Prog(stderr, prog, kSlotSize);

  // Every check is done: only now is the output file touched.
  return writeProgram(irpName, funcs, xml) ? 0 : 1;
}

} // namespace

// Reads the -f option and the base name, then runs the work on a large stack.
int main(int argc, char **argv) {
  bool xml = false;
  // The option is examined once, and only before the base name.
  int opt = getopt(argc, argv, "+f:");
  if (opt == 'f') {
    if (strcmp(optarg, "xml") == 0)
      xml = true;
    else if (strcmp(optarg, "paren") != 0)
      fprintf(stderr, "Invalid argument: %s\n", optarg);
  }
  if (opt == '?' || argc - optind != 1) {
    fprintf(stderr, "Usage: %s [-f paren/xml] filename\n", argv[0]);
    return 1;
  }
  std::string base = argv[optind];
  return U_runWithLargeStack([&] { return run(base, xml); });
}
