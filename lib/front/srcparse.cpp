// The work of srcparse: the parser over a source, then the listing and the
// XML document of its tree.
#include "front/srcparse.h"
#include "support/util.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "front/lexer.h"
#include "front/parse_parts.h"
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

// The most classes a piece of a document holds.
constexpr size_t kClassesPerRun = 8;

// Closes an output file; a failed write ends the run with status 2 and
// takes back both files.
void closeOrExit(U_Outputs &outputs, FILE *out) {
  if (outputs.close(out)) return;
  std::fprintf(stderr, "Could not write file '%s': %s\n", outputs.failedPath().c_str(),
               outputs.reason().c_str());
  U_exit(2);
}

// Creates or truncates name and writes one document to it, its pieces made
// on the workers and written in order: the head, runs of classes (a few
// runs a thread, so that the texts are large and few), the tail; or the
// texts already made of it, given. An output file that cannot be created
// is not reported: its text is lost. A failed write is: the run ends with
// status 2 and takes back both files.
void writeFile(U_Outputs &outputs, const std::string &name, A_prog prog, const Pieces &pieces,
               std::vector<std::string> *made) {
  FILE *out = outputs.open(name, U_Outputs::Mode::Truncate);
  if (out == nullptr) return;
  if (made != nullptr) {
    for (std::string &text : *made) outputs.write(out, text.data(), text.size());
    return closeOrExit(outputs, out);
  }
  unsigned threads = U_workerCount();
  std::vector<A_classDeclList> cells;
  for (A_classDeclList l = prog->classDeclList; l; l = l->tail) cells.push_back(l);
  size_t perRun = std::clamp<size_t>(cells.size() / (4 * size_t(threads)), 1, kClassesPerRun);
  size_t runs = (cells.size() + perRun - 1) / perRun;
  size_t n = runs + 2;
  // A piece's text is made in a buffer that the writer hands back once it
  // is written, so that the buffers are few and reused, not made afresh
  // and given back to the system for every piece.
  std::vector<U_Text *> texts(n);
  std::mutex spareLock;
  std::vector<std::unique_ptr<U_Text>> spare;
  auto work = [&](size_t i) {
    U_Text *buffer;
    {
      std::lock_guard<std::mutex> held(spareLock);
      if (spare.empty()) spare.push_back(std::make_unique<U_Text>());
      buffer = spare.back().release();
      spare.pop_back();
    }
    U_Text &text = *buffer;
    if (i == 0) {
      pieces.head(text, prog);
    } else if (i <= runs) {
      size_t end = std::min(cells.size(), i * perRun);
      for (size_t c = (i - 1) * perRun; c < end; c++) pieces.cell(text, cells[c]);
    } else if (pieces.tail) {
      pieces.tail(text, prog);
    }
    texts[i] = buffer;
  };
  auto done = [&](size_t i) {
    std::unique_ptr<U_Text> buffer(texts[i]);
    std::string_view text = buffer->text();
    outputs.write(out, text.data(), text.size());  // a failure is reported at the close
    buffer->clear();
    std::lock_guard<std::mutex> held(spareLock);
    spare.push_back(std::move(buffer));
  };
  U_inOrder(n, threads, 2 * size_t(threads), work, done);
  closeOrExit(outputs, out);
}

// A source this large is parsed in parts when there are threads for it,
// each part a run of classes of a few times the source's share of a
// thread, and at least kLeastPart.
constexpr size_t kPartsFrom = size_t(256) << 10;
constexpr size_t kLeastPart = size_t(64) << 10;

// The listing of a part, made on the worker that parsed it.
void listPart(U_Text &out, A_mainMethod mainMethod, A_classDeclList classes) {
  if (mainMethod != nullptr) {
    A_prog_ head{nullptr, mainMethod, nullptr};
    printSRC_Head(out, &head);
  }
  for (; classes != nullptr; classes = classes->tail) printSRC_ClassCell(out, classes);
}

// Parses the text the scanner holds: in parts when that pays and there are
// pools for them, else (and when a part does not parse) in order, which
// ends the process at the first error. Given listing, a parse in parts
// leaves the listing's texts there.
A_prog parseLoaded(std::string_view text, U_keptPools *pools, std::vector<std::string> *listing = nullptr) {
  unsigned threads = U_workerCount();
  if (pools != nullptr && threads > 1 && text.size() >= kPartsFrom) {
    size_t partBytes = std::max(kLeastPart, text.size() / (4 * size_t(threads)));
    A_prog prog = PARSE_inParts(text, threads, partBytes, *pools, listing ? listPart : nullptr, listing);
    if (prog != nullptr) return root = prog;
  }
  LEX_rewind();
  if (yyparse() != 0) U_exit(1);  // errors normally end the process inside
  return root;
}

}  // namespace

// Parses the source text with the scanner reading from memory.
A_prog SRC_parse(const std::string &text, const std::string &name, U_keptPools *pools) {
  LEX_setSourceName(name);
  LEX_reset(text);
  return parseLoaded(text, pools);
}

// The whole run: parse the source, then write the listing and the XML.
int SRC_run(const std::string &base) {
  std::string source = base + ".brm";
  if (!std::freopen(source.c_str(), "r", stdin)) {
    std::fprintf(stderr, "Could not read source file '%s'\n", source.c_str());
    return 2;
  }
  LEX_setSourceName(source);
  auto *parts = new U_keptPools();  // the tree lives as long as the run
  std::vector<std::string> listing;   // made while parsing in parts
  A_prog prog = parseLoaded(LEX_load(), parts, &listing);

  // The listing is complete and closed before the XML file is begun.
  U_Outputs outputs;
  writeFile(outputs, base + ".1.src", prog, Pieces{printSRC_Head, printSRC_ClassCell, nullptr},
            listing.empty() ? nullptr : &listing);
  writeFile(outputs, base + ".2.ast", prog, Pieces{printAST_Head, printAST_ClassCell, printAST_Tail},
            nullptr);
  outputs.keep();
  return 0;
}

