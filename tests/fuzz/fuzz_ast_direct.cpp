// Fuzzes the direct reading of AST documents: read a part at a time (main
// and each class straight from their bytes when they have the writer's
// shape), and read as irbuild reads it (the classes' bodies again), a
// document must give the program the tree reader makes of it, or end with
// the same message and status. Each reading runs in a process of its own;
// a difference aborts the child, which the harness reports.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fork_harness.h"
#include "front/print_ast.h"
#include "semant/xml2ast.h"
#include "support/util.h"
#include "xml/lxml.h"

namespace {

// The text of a file ("" when there is none).
std::string slurp(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes what a reading made of the program to the file out.
int writeProgram(A_prog p, const char *out) {
  FILE *f = fopen(out, "w");
  if (f == nullptr) return 2;
  printAST_Prog(f, p);
  fclose(f);
  return 0;
}

// read_ast WAY OUT: reads B.2.ast the given way, writing the program to OUT
// and the messages to OUT.err. The tree reader's way writes "skip" instead
// when the loader and the check scan could decide differently (a document
// that is cut short or fails to load).
int read_ast_main(int argc, char **argv) {
  if (argc != 3) return 2;
  std::string way = argv[1], out = argv[2];
  if (!freopen((out + ".err").c_str(), "w", stderr)) return 2;
  if (way == "tree") {
    XMLDocument doc{};
    if (!XMLDocument_loadComplete(&doc, "B.2.ast") || doc.unclosed != nullptr) {
      FILE *f = fopen(out.c_str(), "w");
      if (f) fputs("skip", f), fclose(f);
      return 0;
    }
    return writeProgram(xmlprog(XMLNode_child(doc.root, 0)), out.c_str());
  }
  if (way == "file") return writeProgram(xmlprogfile("B.2.ast"), out.c_str());
  AST_BodyReader reader(3);
  A_prog p = reader.open("B.2.ast");
  if (p == nullptr) return 1;
  for (A_classDeclList l = p->classDeclList; l; l = l->tail)
    if (l->head) reader.load(l->head);
  return writeProgram(p, out.c_str());
}

// Reads B.2.ast the three ways; aborts when they disagree.
int ast_direct_main(int, char **) {
  int tree = brem_fuzz_run_stage(read_ast_main, {"read_ast", "tree", "tree.out"});
  if (slurp("tree.out") == "skip") return 0;
  for (const char *way : {"file", "bodies"}) {
    std::string out = std::string(way) + ".out";
    int status = brem_fuzz_run_stage(read_ast_main, {"read_ast", way, out});
    if (status != tree || slurp(out.c_str()) != slurp("tree.out") ||
        slurp((out + ".err").c_str()) != slurp("tree.out.err")) {
      fprintf(stderr, "reading the document %s differs from reading its tree\n",
              std::string(way) == "file" ? "a part at a time" : "with the bodies again");
      abort();
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(ast_direct_main, "B.2.ast", data, size, {"ast_direct"});
}
