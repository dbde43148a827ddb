// irbuild: reads the AST file B.2.ast, checks and translates the program,
// and writes its VexaIR+ functions to B.3.irp in the parenthesised form or,
// with -f xml, in the XML form.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ir/irbuild.h"
#include "support/util.h"

// Reads the -f option and the base name, then runs the work on a large stack.
int main(int argc, char **argv) {
  bool xml = false;
  // The option is examined once, and only before the base name.
  int opt = getopt(argc, argv, "+f:");
  if (opt == 'f') {
    if (strcmp(optarg, "xml") == 0)
      xml = true;
    else if (strcmp(optarg, "paren") != 0)
      fprintf(stderr, "Invalid argument: %s\n", optarg);
  }
  if (opt == '?' || argc - optind != 1) {
    fprintf(stderr, "Usage: %s [-f paren/xml] filename\n", argv[0]);
    return 1;
  }
  std::string base = argv[optind];
  return U_runWithLargeStack([&] { return IRB_run(base, xml); });
}
