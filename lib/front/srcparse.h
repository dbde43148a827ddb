// The work of srcparse: parsing a brem source and writing its listing and
// its syntax tree as XML. bremc calls the same steps in memory.
#pragma once

#include <string>

#include "front/bremast.h"
#include "support/parallel.h"

// Parses the source text, named name in messages, and returns its tree.
// A lexical or syntax error ends the program with its message. Given
// pools, a large source is parsed in parts on the workers, their records
// made in pools (the rest in this thread's work pool).
A_prog SRC_parse(const std::string &text, const std::string &name, U_keptPools *pools = nullptr);

// The whole srcparse run for base name base; returns the exit status.
int SRC_run(const std::string &base);
