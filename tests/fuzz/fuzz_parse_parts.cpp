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
#include "front/parse_parts.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "front_test_util.h"
#include "support/util.h"

namespace {

// What ended the parse in order.
struct ParseEnded {};
[[noreturn]] void throwEnded(int) { throw ParseEnded{}; }

// The XML and the listing of a tree.
std::string documents(A_prog prog) {
  return capture([&](FILE *f) { printAST_Prog(f, prog); }) + capture([&](FILE *f) { printSRC_Prog(f, prog); });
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

  U_setExitHandler(throwEnded);
  A_prog inOrder = nullptr;
  try {
    inOrder = parseText(source);
  } catch (const ParseEnded &) {
    fprintf(stderr, "the parts gave a tree, the parse in order refused the source\n");
    abort();
  }
  U_setExitHandler(nullptr);
  if (documents(inOrder) != fromParts) {
    fprintf(stderr, "the tree of the parts differs from the parse in order\n");
    abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(parse_parts_main, "B.brm", data, size, {"parse_parts", "B.brm"});
}
