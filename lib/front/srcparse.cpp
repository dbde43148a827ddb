// The work of srcparse: the parser over a source, then the listing and the
// XML document of its tree.
#include "front/srcparse.h"
#include "support/util.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/lexer.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "parser.tab.h"
#include "support/outfile.h"
#include "support/parallel.h"

namespace {

// A document in pieces: the part before the classes, one piece per cell of
// the class list, and the end (null: none).
struct Pieces {
  void (*head)(U_Text &, A_prog);
  void (*cell)(U_Text &, A_classDeclList);
  void (*tail)(U_Text &, A_prog);
};

// Creates or truncates name and writes one document to it, its pieces made
// on the workers and written in order. An output file that cannot be
// created is not reported: its text is lost. A failed write is: the run
// ends with status 2 and takes back both files.
void writeFile(U_Outputs &outputs, const std::string &name, const Pieces &pieces) {
  FILE *out = outputs.open(name, U_Outputs::Mode::Truncate);
  if (out == nullptr) return;
  std::vector<A_classDeclList> cells;
  for (A_classDeclList l = root ? root->classDeclList : nullptr; l; l = l->tail) cells.push_back(l);
  size_t n = cells.size() + 2;
  std::vector<std::string> texts(n);
  auto work = [&](size_t i) {
    U_Text text;
    if (i == 0) pieces.head(text, root);
    else if (i <= cells.size()) pieces.cell(text, cells[i - 1]);
    else if (pieces.tail) pieces.tail(text, root);
    texts[i] = text.take();
  };
  auto done = [&](size_t i) {
    outputs.write(out, texts[i].data(), texts[i].size());  // a failure is reported at the close
    std::string().swap(texts[i]);
  };
  unsigned threads = U_workerCount();
  U_inOrder(n, threads, 4 * size_t(threads), work, done);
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
  writeFile(outputs, base + ".1.src", Pieces{printSRC_Head, printSRC_ClassCell, nullptr});
  writeFile(outputs, base + ".2.ast", Pieces{printAST_Head, printAST_ClassCell, printAST_Tail});
  outputs.keep();
  return 0;
}

