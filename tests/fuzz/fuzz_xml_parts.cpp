// Fuzzes the check scan in parts: the input is checked on one thread and in
// parts on four, with the readers' items (classes, main, functions), and
// both must tell the observer the same, decide the same and write the same
// messages. A difference aborts the child, which the harness reports.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fork_harness.h"
#include "xml/xmlstream.h"
#include "xml_recorder.h"

namespace {

// What one check of the file came to: the calls, the result, the name left
// open and the messages.
std::string check(const char *path, unsigned threads) {
  FILE *messages = tmpfile();
  if (messages == nullptr) abort();
  fflush(stderr);
  int saved = dup(2);
  dup2(fileno(messages), 2);
  XMLFile file;
  std::string out = "unreadable";
  if (XMLFile_open(&file, path)) {
    ItemRecorder log(&file, {"classDecl", "main", "FuncDecl", "function"}, false);
    std::string unclosed;
    XMLCheck result = XMLFile_check(&file, &log, &unclosed, XMLParts{threads, 1});
    out = log.log + "result " + std::to_string(static_cast<int>(result)) + " " + unclosed + "\n";
    XMLFile_close(&file);
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  rewind(messages);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, messages)) > 0;) out.append(buf, n);
  fclose(messages);
  return out;
}

// Checks the file named by argv[1] both ways; aborts when they differ.
int xml_parts_main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::string one = check(argv[1], 1), parts = check(argv[1], 4);
  if (one != parts) {
    fprintf(stderr, "the scan in parts differs from the scan on one thread\n--- one thread\n%s--- in parts\n%s",
            one.c_str(), parts.c_str());
    abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(xml_parts_main, "doc.xml", data, size, {"xml_parts", "doc.xml"});
}
