// irbuild: reads the AST file B.2.ast, checks and translates the program,
// and writes its VexaIR+ functions to B.3.irp in the parenthesised form or,
// with -f xml, in the XML form. A first argument --check (or --check=NAME)
// adds run-time checks whose messages name the source B.brm (or NAME).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ir/irbuild.h"
#include "support/util.h"

// Reads the options and the base name, then runs the work on a large stack.
int main(int argc, char **argv) {
  bool checks = false;
  std::string checkSource;
  if (argc > 1 && (strcmp(argv[1], "--check") == 0 || strncmp(argv[1], "--check=", 8) == 0)) {
    checks = true;
    if (argv[1][7] == '=') checkSource = argv[1] + 8;
    argv[1] = argv[0];  // the rest is read as if --check were not there
    argv++;
    argc--;
  }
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
  if (checks && checkSource.empty()) checkSource = base + ".brm";
  return U_runWithLargeStack([&] { return IRB_run(base, xml, checks ? &checkSource : nullptr); });
}
