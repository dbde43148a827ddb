// The explorer page's data: JSON strings that no program text can use to
// end the script element they stand in, and the default output paths.
#include <gtest/gtest.h>

#include <string>

#include "driver/explore.h"

namespace {

TEST(ExploreJson, StringsCannotLeaveTheirScriptElement) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"</script><script>alert(1)</script>",
       "\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""},
      {"<!-- x -->", "\"\\u003c!-- x --\\u003e\""},
      {"a & b", "\"a \\u0026 b\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"1\n2\t3\r", "\"1\\n2\\t3\\r\""},
      {std::string("nul\0end", 7), "\"nul\\u0000end\""},
      {"\x1b\x7f", "\"\\u001b\\u007f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "\"line\\u2028para\\u2029\""},
      {"bad\xff\xfe", "\"bad\\ufffd\\ufffd\""},
      {"overlong\xc0\xaf", "\"overlong\\ufffd\\ufffd\""},
  };
  for (const Case &c : cases) {
    std::string json = EXPLORE_jsonString(c.in);
    EXPECT_EQ(json, c.out) << c.in;
    EXPECT_EQ(json.find('<'), std::string::npos) << c.in;
  }
}

TEST(ExploreJson, DefaultPathsAreBesideTheSource) {
  EXPECT_EQ(EXPLORE_besideSource("dir/prog.brm", ".html"), "dir/prog.html");
  EXPECT_EQ(EXPLORE_besideSource("prog", ".dot"), "prog.dot");
  EXPECT_EQ(EXPLORE_besideSource(".brm", ".dot"), ".brm.dot");
}

}  // namespace
