// Parsing in parts: the tree must be the one of the parse in order, with
// every position, and a source the parse in order refuses must never get a
// tree from its parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/parse_parts.h"
#include "front/print_ast.h"
#include "front/print_src.h"
#include "front_test_util.h"
#include "support/util.h"

namespace {

// The tree of source parsed in parts of one class each on four threads, or
// null when the parts gave up.
A_prog inParts(const std::string &source, U_keptPools &pools) {
  return PARSE_inParts(source, 4, 1, pools);
}

// The XML and the listing of a tree.
std::string documents(A_prog prog) {
  return capture([&](FILE *f) { printAST_Prog(f, prog); }) +
         capture([&](FILE *f) { printSRC_Prog(f, prog); });
}

// What ended a parse in order that the exit handler stopped.
struct ParseEnded {
  int status;
};
[[noreturn]] void throwEnded(int status) { throw ParseEnded{status}; }

// Whether the parse in order accepts source (its message goes to standard error).
bool parsesInOrder(const std::string &source) {
  U_setExitHandler(throwEnded);
  bool ok = true;
  try {
    parseText(source);
  } catch (const ParseEnded &) {
    ok = false;
  }
  U_setExitHandler(nullptr);
  return ok;
}

const char *const kMain = "public int main() {\n  putnum(1);\n}\n";

TEST(ParseParts, TreeIsTheOneOfTheParseInOrder) {
  // Each source has at least two classes, so that there are parts to join;
  // the layouts around the places where it is cut are the ones whose lines
  // and columns the scan must count as the scanner does.
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"plain", std::string(kMain) + "public class A {\n  int x;\n}\npublic class B extends A {\n}\n"},
      {"carriage returns", "public int main() {\r\n  putnum(1);\r\n}\r\npublic class A {\r\n  int x;\r\n}\r\n"
                           "\r\r  public class B {\r\n  public int m() { return 1; }\r\n}\r\n"},
      {"tabs", std::string(kMain) + "\tpublic class A {\n}\n\t\t public class B {\n}\n"},
      {"comments", std::string(kMain) +
                       "// public class X {\npublic class A {\n}\n/* public class Y {\n\r */ public class B {}"
                       " /*\r*/\r public class C {} // end\npublic /* between */ class D {}"},
      {"one line", "public int main(){putnum(1);}public class A{}public class B{int y;}public class C{}"},
      {"nested braces", std::string(kMain) +
                            "public class A {\n  public class A self() {\n    int x;\n"
                            "    x = ({ if (1 < 2) { x = 1; } else { x = 2; } } x);\n    return this;\n  }\n}\n"
                            "public class B {\n  public int m() { while (1 < 2) { break; } return 0; }\n}\n"},
      {"no last newline", std::string(kMain) + "public class A {}\npublic class B {}"},
      {"division before a cut", "public int main() { int x; x = 4 / 2; }public class A {}/**/public class B {}"},
  };
  for (const auto &[name, source] : cases) {
    SCOPED_TRACE(name);
    std::string inOrder = documents(parseText(source));
    U_keptPools pools;
    A_prog prog = inParts(source, pools);
    ASSERT_NE(prog, nullptr);
    EXPECT_EQ(documents(prog), inOrder);
  }
}

TEST(ParseParts, GivesUpWhenAPartDoesNotParse) {
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"syntax error in a class", std::string(kMain) + "public class A {}\npublic class B { int; }\npublic class C {}\n"},
      {"illegal byte in a class", std::string(kMain) + "public class A {}\npublic class B { # }\npublic class C {}\n"},
      {"illegal byte between classes", std::string(kMain) + "public class A {}\n#public class B {}\npublic class C {}\n"},
      {"unclosed class", std::string(kMain) + "public class A {\npublic class B {}\npublic class C {}\n"},
      {"one brace too many", std::string(kMain) + "public class A {}}\npublic class B {}\npublic class C {}\n"},
      {"no main", "public class A {}\npublic class B {}\npublic class C {}\n"},
      {"a field outside the classes", std::string(kMain) + "public class A {}\npublic int x;\npublic class C {}\n"},
      {"words after the last class", std::string(kMain) + "public class A {}\npublic class B {} x\n"},
  };
  for (const auto &[name, source] : cases) {
    SCOPED_TRACE(name);
    U_keptPools pools;
    EXPECT_EQ(inParts(source, pools), nullptr);
  }
}

TEST(ParseParts, GivesUpWhereTheParseInOrderRunsOutOfStack) {
  // Every class before the last stays on the stack of the parse in order,
  // so a nesting that a part alone could take runs it out of stack.
  std::string classes;
  for (int i = 0; i < 6000; i++) classes += "public class C" + std::to_string(i) + " {}\n";
  auto source = [&](int depth) {
    return std::string(kMain) + classes + "public class Deep { public int m() { return " +
           std::string(depth, '(') + "1" + std::string(depth, ')') + "; } }\n";
  };
  // The least nesting the parse in order refuses.
  int low = 1, high = 4000;
  ASSERT_TRUE(parsesInOrder(source(low)));
  ASSERT_FALSE(parsesInOrder(source(high)));
  while (high - low > 1) {
    int mid = (low + high) / 2;
    (parsesInOrder(source(mid)) ? low : high) = mid;
  }
  U_keptPools pools;
  EXPECT_NE(inParts(source(low / 2), pools), nullptr);
  EXPECT_EQ(inParts(source(high), pools), nullptr);
  // Alone, that class parses: only the classes before it run the stack out.
  EXPECT_TRUE(parsesInOrder(std::string(kMain) + source(high).substr(std::string(kMain).size() + classes.size())));
}

TEST(ParseParts, CutsCountLinesAndColumnsAsTheScannerDoes) {
  std::string source = std::string(kMain) + "/* a\n b */  public class A {}\r\n\r\t public class B {}";
  std::vector<PARSE_cut> cuts = PARSE_findCuts(source);
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_EQ(cuts[1].line, 5);
  EXPECT_EQ(cuts[1].col, 8);
  EXPECT_EQ(cuts[2].line, 6);
  EXPECT_EQ(cuts[2].col, 3);  // the return outside a comment takes no column
  EXPECT_EQ(cuts[2].classesBefore, 1u);
}

}  // namespace
