// srcparse B: parses the brem source B.brm and writes its listing B.1.src and
// its abstract syntax tree as XML, B.2.ast.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front/lexer.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "parser.tab.h"
#include "support/outfile.h"
#include "support/util.h"

namespace {

// Creates or truncates name and writes one document to it with print. An
// output file that cannot be created is not reported: its text is lost. A
// failed write is: the run ends with status 2 and takes back both files.
void writeFile(U_Outputs &outputs, const std::string &name, void (*print)(FILE *, A_prog)) {
  FILE *out = outputs.open(name, U_Outputs::Mode::Truncate);
  if (out == nullptr) return;
  print(out, root);
  if (!outputs.close(out)) {
    std::fprintf(stderr, "Could not write file '%s': %s\n", outputs.failedPath().c_str(),
                 outputs.reason().c_str());
    std::exit(2);
  }
}

// The whole run: parse the source, then write the listing and the XML.
int run(const std::string &base) {
  std::string source = base + ".brm";
  if (!std::freopen(source.c_str(), "r", stdin)) {
    std::fprintf(stderr, "Could not read source file '%s'\n", source.c_str());
    return 2;
  }
  LEX_setSourceName(source);
  if (yyparse() != 0) return 1;  // errors normally end the process inside

  // The listing is complete and closed before the XML file is begun.
  U_Outputs outputs;
  writeFile(outputs, base + ".1.src", printSRC_Prog);
  writeFile(outputs, base + ".2.ast", printAST_Prog);
  outputs.keep();
  return 0;
}

}  // namespace

// Checks the command line and runs the work on a thread with a large stack,
// so the writers may recurse through trees a million levels deep.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stdout, "Usage: %s filename\n", argv[0] ? argv[0] : "srcparse");
    return 1;
  }
  std::string base = argv[1];
  return U_runWithLargeStack([&base] { return run(base); });
}
