// The escaping of text in the Graphviz drawings: quoted names and
// HTML-like labels hold any instruction text and stay valid DOT.
#include <gtest/gtest.h>

#include <string>

#include "dataflow/dot.h"

namespace {

TEST(DotText, QuotedStringsEscapeQuotesBackslashesAndLineEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"main", "\"main\""},
      {"A$b", "\"A$b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"two\nlines", "\"two\\nlines\""},
      {"tab\there", "\"tabhere\""},             // other control characters are left out
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},       // UTF-8 stays
      {"bad\xff", "\"bad\xef\xbf\xbd\""},       // a byte that is not UTF-8 becomes U+FFFD
      {"cut\xc3", "\"cut\xef\xbf\xbd\""},       // so does a sequence cut short
  };
  for (const Case &c : cases) EXPECT_EQ(DOT_quote(c.in), c.out) << c.in;
}

TEST(DotText, LabelTextEscapesMarkup) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"%r1 = add i64 %r2, 1", "%r1 = add i64 %r2, 1"},
      {"<2 x i64>", "&lt;2 x i64&gt;"},
      {"a & b", "a &amp; b"},
      {"&lt;", "&amp;lt;"},                      // entity text is shown as written
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
      {"</TD></TR>", "&lt;/TD&gt;&lt;/TR&gt;"},
      {"nul\x01", "nul"},
      {"bad\x80", "bad&#65533;"},
  };
  for (const Case &c : cases) EXPECT_EQ(DOT_htmlText(c.in), c.out) << c.in;
}

}  // namespace
