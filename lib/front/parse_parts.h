// Parsing a source in parts on several threads.
//
// A source is main followed by classes, and at the outermost level of
// braces every class begins with the word `public`, as main does and nothing
// else. A quick scan finds those places, the source is cut there into runs
// of classes, and each run is parsed on a worker, its scanner starting at
// the line and column where the run starts. The tree is then the one that
// parsing the whole source in order makes. When a part does not parse (an
// error, or a stack that parsing in order could outgrow), there is no tree:
// the caller parses the whole source in order, which reports the first
// error as it must.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "front/bremast.h"
#include "support/parallel.h"
#include "support/textout.h"

// Where a part begins: its byte offset, the line and column the scanner
// counts there, and how many classes come before it.
struct PARSE_cut {
  size_t offset;
  int line, col;
  size_t classesBefore;
};

// The places where text may be cut: where main begins (the first entry,
// always offset 0), then where each class that the scan finds begins.
std::vector<PARSE_cut> PARSE_findCuts(std::string_view text);

// What the worker that parsed a part makes of it at once, while its records
// are fresh: a text from main (the first part) or from the part's run of
// classes (null: nothing).
using PARSE_onPart = void (*)(U_Text &out, A_mainMethod mainMethod, A_classDeclList classes);

// Parses text in parts of about partBytes each (at least one class) on
// threads workers, their records made in pools; the program's tree, or
// null when it must be parsed in order. Given onPart, texts receives what
// it made of each part, in order.
A_prog PARSE_inParts(std::string_view text, unsigned threads, size_t partBytes, U_keptPools &pools,
                     PARSE_onPart onPart = nullptr, std::vector<std::string> *texts = nullptr);
