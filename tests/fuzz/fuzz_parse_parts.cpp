// Fuzzes parsing in parts: the source is parsed in parts of one class each
// on three threads and then in order. When the parts give a tree, the parse
// in order must accept the source too and give the same tree, with every
// position. A difference aborts the child, which the harness reports.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fork_harness.h"
#include "front/lexer.h"
#include "front/parse_parts.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "parser.tab.h"
#include "support/util.h"

namespace {

// What ended the parse in order.
struct ParseEnded {};
[[noreturn]] void throwEnded(int) { throw ParseEnded{}; }

// The XML and the listing of a tree.
std::string documents(A_prog prog) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  if (f == nullptr) abort();
  printAST_Prog(f, prog);
  printSRC_Prog(f, prog);
  fclose(f);
  std::string text(buf, len);
  free(buf);
  return text;
}

// Parses the source named by argv[1] both ways; aborts when they disagree.
int parse_parts_main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string source = bytes.str();

  U_keptPools pools;
  A_prog parts = PARSE_inParts(source, 3, 1, pools);
  if (parts == nullptr) return 0;
  std::string fromParts = documents(parts);

  LEX_reset(source);
  root = nullptr;
  U_setExitHandler(throwEnded);
  try {
    yyparse();
  } catch (const ParseEnded &) {
    fprintf(stderr, "the parts gave a tree, the parse in order refused the source\n");
    abort();
  }
  U_setExitHandler(nullptr);
  if (documents(root) != fromParts) {
    fprintf(stderr, "the tree of the parts differs from the parse in order\n");
    abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(parse_parts_main, "B.brm", data, size, {"parse_parts", "B.brm"});
}
