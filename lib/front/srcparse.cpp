// The work of srcparse: the parser over a source, then the listing and the
// XML document of its tree.
#include "front/srcparse.h"
#include "support/util.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "front/lexer.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "parser.tab.h"
#include "support/outfile.h"

namespace {

// Creates or truncates name and writes one document to it with print. An
// output file that cannot be created is not reported: its text is lost. A
// failed write is: the run ends with status 2 and takes back both files.
void writeFile(U_Outputs &outputs, const std::string &name, void (*print)(U_Text &, A_prog)) {
  FILE *out = outputs.open(name, U_Outputs::Mode::Truncate);
  if (out == nullptr) return;
  {
    U_Text text(out);
    print(text, root);
  }
  if (!outputs.close(out)) {
    std::fprintf(stderr, "Could not write file '%s': %s\n", outputs.failedPath().c_str(),
                 outputs.reason().c_str());
    U_exit(2);
  }
}

}  // namespace

// Parses the source text with the scanner reading from memory.
A_prog SRC_parse(const std::string &text, const std::string &name) {
  LEX_setSourceName(name);
  LEX_reset(text);
  if (yyparse() != 0) U_exit(1);  // errors normally end the process inside
  return root;
}

// The whole run: parse the source, then write the listing and the XML.
int SRC_run(const std::string &base) {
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

