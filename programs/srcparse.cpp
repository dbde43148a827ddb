// srcparse B: parses the brem source B.brm and writes its listing B.1.src and
// its abstract syntax tree as XML, B.2.ast.
#include <cstdio>
#include <memory>
#include <string>

#include "front/lexer.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "parser.tab.h"
#include "support/util.h"

namespace {

// Closes a file opened by writeFile.
struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

// Creates or truncates name and writes one document to it with print. An
// output file that cannot be created is not reported: its text is lost.
void writeFile(const std::string &name, void (*print)(FILE *, A_prog)) {
  std::unique_ptr<FILE, FileCloser> out(std::fopen(name.c_str(), "w"));
  if (!out) return;
  std::setvbuf(out.get(), nullptr, _IOFBF, 1 << 20);
  print(out.get(), root);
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
  writeFile(base + ".1.src", printSRC_Prog);
  writeFile(base + ".2.ast", printAST_Prog);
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
