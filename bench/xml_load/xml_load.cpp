// Loads one XML file and reports the load time (wall, user and system), the
// peak memory of the process, the element count and a hash of the whole
// tree, so that two builds of the loader can be compared on the same input:
//   g++ -O3 -DNDEBUG -std=c++20 -Ilib bench/xml_load/xml_load.cpp
//       lib/xml/lxml.cpp lib/xml/xmlstream.cpp lib/support/*.cpp -o /tmp/xml_load -lpthread
//   /tmp/xml_load FILE [--complete | --scan] [--no-hash]
// --complete loads with XMLDocument_loadComplete (when the build has it);
// --scan runs only the check scan of the mapped-file reader (when the build
// has it) and counts the elements it reports; --no-hash skips the walk.
#include "xml/lxml.h"
#include "xml/xmlstream.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Weak, so that the program also links with a loader that lacks it.
[[gnu::weak]] bool XMLDocument_loadComplete(XMLDocument *doc, const char *path);
[[gnu::weak]] bool XMLFile_open(XMLFile *file, const char *path);
[[gnu::weak]] XMLCheck XMLFile_check(XMLFile *file, XMLObserver *observer, std::string *unclosed,
                                     const XMLParts &parts);
[[gnu::weak]] void XMLFile_close(XMLFile *file);

namespace {

// Folds the bytes of s (and a separator) into the running FNV-1a hash h.
void mix(uint64_t &h, const char *s) {
  if (s == nullptr) s = "\x01null";
  for (; *s; s++) h = (h ^ static_cast<unsigned char>(*s)) * 0x100000001b3ULL;
  h = (h ^ 0xff) * 0x100000001b3ULL;
}

// Hashes tags, texts, attributes and the shape of the tree below root; counts
// its nodes into count.
uint64_t treeHash(XMLNode *root, long &count) {
  uint64_t h = 0xcbf29ce484222325ULL;
  std::vector<XMLNode *> work{root};
  count = 0;
  while (!work.empty()) {
    XMLNode *n = work.back();
    work.pop_back();
    count++;
    mix(h, n->tag);
    mix(h, n->text);
    for (int i = 0; i < n->attributes.count; i++) {
      mix(h, n->attributes.items[i].key);
      mix(h, n->attributes.items[i].value);
    }
    h = (h ^ static_cast<uint64_t>(n->children.count)) * 0x100000001b3ULL;
    for (int i = n->children.count - 1; i >= 0; i--) work.push_back(n->children.items[i]);
  }
  return h;
}

// The processor time the process has used so far, in user mode (user) and
// in the kernel (the result).
double cpuSeconds(double &user) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

// Counts the elements a check scan reports.
class Counter : public XMLObserver {
 public:
  void open(size_t, const char *, size_t, size_t) override { elements++; }
  void attribute(const char *, size_t, const char *, size_t) override {}
  void text(size_t, const char *, size_t) override {}
  void close(size_t, size_t) override {}
  long elements = 0;
};

// Runs the check scan of path and prints its figures.
int scanOnly(const char *path) {
  if (XMLFile_open == nullptr) {
    fprintf(stderr, "this build has no mapped-file reader\n");
    return 2;
  }
  double userStart, userEnd;
  double sysStart = cpuSeconds(userStart);
  auto start = std::chrono::steady_clock::now();
  XMLFile file;
  Counter counter;
  std::string unclosed;
  bool opened = XMLFile_open(&file, path);
  XMLCheck result = opened ? XMLFile_check(&file, &counter, &unclosed) : XMLCheck::Failed;
  if (opened) XMLFile_close(&file);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double sys = cpuSeconds(userEnd) - sysStart;
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  static const char *const names[] = {"failed", "unclosed", "complete"};
  printf("scan=%s %.3f s (user %.3f, sys %.3f) peak=%ld KB elements=%ld unclosed=%s\n",
         names[static_cast<int>(result)], seconds, userEnd - userStart, sys, usage.ru_maxrss,
         counter.elements, unclosed.empty() ? "-" : unclosed.c_str());
  return 0;
}

}  // namespace

// Loads argv[1] and prints the figures.
int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE [--complete | --scan] [--no-hash]\n", argv[0]);
    return 2;
  }
  bool complete = false, hashTree = true;
  for (int i = 2; i < argc; i++) {
    if (std::string(argv[i]) == "--scan") return scanOnly(argv[1]);
    if (std::string(argv[i]) == "--complete") complete = true;
    if (std::string(argv[i]) == "--no-hash") hashTree = false;
  }
  if (complete && XMLDocument_loadComplete == nullptr) {
    fprintf(stderr, "this loader has no XMLDocument_loadComplete\n");
    return 2;
  }
  XMLDocument doc{};
  double userStart, userEnd;
  double sysStart = cpuSeconds(userStart);
  auto start = std::chrono::steady_clock::now();
  bool ok = complete ? XMLDocument_loadComplete(&doc, argv[1]) : XMLDocument_load(&doc, argv[1]);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double sys = cpuSeconds(userEnd) - sysStart;
  double user = userEnd - userStart;
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  long nodes = 0;
  uint64_t hash = doc.root && hashTree ? treeHash(doc.root, nodes) : 0;
  printf("ok=%d load=%.3f s (user %.3f, sys %.3f) peak=%ld KB nodes=%ld hash=%016llx unclosed=%s\n", ok,
         seconds, user, sys, usage.ru_maxrss, nodes, static_cast<unsigned long long>(hash),
         doc.unclosed && doc.unclosed->tag ? doc.unclosed->tag : "-");
  return 0;
}
