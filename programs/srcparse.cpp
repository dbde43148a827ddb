// srcparse B: parses the brem source B.brm and writes its listing B.1.src and
// its abstract syntax tree as XML, B.2.ast.
#include <cstdio>
#include <string>

#include "front/srcparse.h"
#include "support/util.h"

// Checks the command line and runs the work on a thread with a large stack,
// so the writers may recurse through trees a million levels deep.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stdout, "Usage: %s filename\n", argv[0] ? argv[0] : "srcparse");
    return 1;
  }
  std::string base = argv[1];
  return U_runWithLargeStack([&base] { return SRC_run(base); });
}
