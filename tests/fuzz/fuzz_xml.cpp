// Fuzzes the XML loader: loads the input as a document in the child process.
#include "fork_harness.h"
#include "xml/lxml.h"

// Loads the file named by argv[1]; the status tells whether it loaded.
static int xml_load_main(int argc, char **argv) {
  if (argc != 2) return 2;
  XMLDocument doc{};
  return XMLDocument_load(&doc, argv[1]) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(xml_load_main, "doc.xml", data, size, {"xml_load", "doc.xml"});
}
