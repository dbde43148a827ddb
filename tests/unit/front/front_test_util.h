// Helpers shared by the front-end tests: parsing a text and capturing what a
// writer prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "front/bremast.h"
#include "front/lexer.h"
#include "parser.tab.h"

// Parses text as a whole program and returns its tree (errors end the process).
inline A_prog parseText(const std::string &text) {
  LEX_reset(text);
  root = nullptr;
  yyparse();
  return root;
}

// Everything write prints to the stream it is given.
inline std::string capture(const std::function<void(FILE *)> &write) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  write(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}
