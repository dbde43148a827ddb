// Fuzzes the direct reading of instruction elements: every function element
// of the input that the direct reader takes must give the name and the
// instructions that the tree reader makes of the element's tree, which must
// not refuse it. A difference aborts the child, which the harness reports.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/xml2ins.h"
#include "fork_harness.h"
#include "instr_text.h"
#include "support/util.h"
#include "xml/lxml.h"

namespace {

// What ended the tree reader.
struct ReadEnded {};
[[noreturn]] void throwEnded(int) { throw ReadEnded{}; }


// The element's bytes with the NUL and the zero bytes the readers need.
std::vector<char> bytesOf(const std::string &element) {
  std::vector<char> bytes(element.begin(), element.end());
  bytes.resize(element.size() + 64, '\0');
  return bytes;
}

// Reads each "<function" ... "</function>" stretch of B.6.ins both ways.
int ins_direct_main(int, char **) {
  std::ifstream in("B.6.ins", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string input = text.str();
  U_setExitHandler(throwEnded);
  for (size_t at = input.find("<function"); at != std::string::npos; at = input.find("<function", at + 1)) {
    size_t end = input.find("</function>", at);
    if (end == std::string::npos) break;
    std::string element = input.substr(at, end + 11 - at);
    if (element.find('\0') != std::string::npos) continue;
    std::vector<char> direct = bytesOf(element);
    std::string name;
    AS_instrList instrs;
    if (!insbytes2func(direct.data(), element.size(), name, instrs)) continue;
    std::string fromBytes = instrXml(instrs);  // before the tree reader sets the types again

    std::vector<char> treeBytes = bytesOf(element);
    XMLDocument doc{};
    std::string fromTree, treeName;
    try {
      if (!XMLDocument_loadBytes(&doc, treeBytes.data(), element.size())) throw ReadEnded{};
      XMLNode *function = XMLNode_child(doc.root, 0);
      const char *attr = XMLNode_attr_val(function, "name");
      treeName = attr != nullptr ? attr : "";
      fromTree = instrXml(insxml2func(function));
    } catch (const ReadEnded &) {
      fprintf(stderr, "the direct reader took a function element the tree reader refuses\n");
      abort();
    }
    if (fromTree != fromBytes || treeName != name) {
      fprintf(stderr, "the direct reader read a function element otherwise than the tree reader\n");
      abort();
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(ins_direct_main, "B.6.ins", data, size, {"ins_direct"});
}
