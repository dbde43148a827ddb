// The scanner: token boundaries (longest match, rule order), positions,
// number values and the illegal-input stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "front_test_util.h"

namespace {

struct Tok {
  int code, line, col;
  // Comparing whole token vectors needs this; code, line and column must all agree.
  bool operator==(const Tok &) const = default;
};

// GoogleTest prints a failing token through this operator. It is found by argument-dependent
// lookup, so it has to stay in the namespace of Tok.
std::ostream &operator<<(std::ostream &os, const Tok &t) {
  return os << "{" << t.code << " " << t.line << ":" << t.col << "}";
}

// The tokens of text with the positions their values carry.
std::vector<Tok> lexAll(const std::string &text) {
  // Resetting comes before the first yylex, so each text is scanned from 1:1 whatever the previous
  // case left behind.
  LEX_reset(text);
  std::vector<Tok> toks;
  // yylex returns 0 at the end of the input; that 0 ends the loop and is not recorded.
  while (int code = yylex()) {
    // The place of the position depends on the code: an identifier has it in its name, a number in
    // its expression node, and the rest directly in yylval. It is read at once, since the next
    // yylex call may overwrite yylval.
    if (code == ID) {
      toks.push_back({code, yylval.name.line, yylval.name.col});
      continue;
    }
    A_pos p = code == NUM ? yylval.exp->pos : yylval.pos;
    toks.push_back({code, p->line, p->col});
  }
  return toks;
}

// The value of the single NUM token of text.
float numValue(const std::string &text) {
  LEX_reset(text);
  // EXPECT is used because GoogleTest's ASSERT macros work only in functions returning void. The
  // value is taken before the second yylex call, which checks that nothing follows the number.
  EXPECT_EQ(yylex(), NUM) << text;
  float v = yylval.exp->num;
  EXPECT_EQ(yylex(), 0) << text;
  return v;
}

TEST(Lexer, TokenBoundariesAndPositions) {
  struct Case {
    const char *text;
    std::vector<Tok> toks;
  };
  // Single-character tokens such as '=' use the character as their code. A number may lack digits
  // on one side of its point, so "0..1" is "0." at column 1 and ".1" at column 3. A leading zero
  // stands alone unless a point follows, which splits "00.5" into "0" and "0.5".
  const Case cases[] = {
      {"a<=b", {{ID, 1, 1}, {LE, 1, 2}, {ID, 1, 4}}},
      {"a< =b", {{ID, 1, 1}, {LT, 1, 2}, {'=', 1, 4}, {ID, 1, 5}}},
      {"a=b", {{ID, 1, 1}, {'=', 1, 2}, {ID, 1, 3}}},
      {"a==b", {{ID, 1, 1}, {EQ, 1, 2}, {ID, 1, 4}}},
      {"a!=!b", {{ID, 1, 1}, {NE, 1, 2}, {'!', 1, 4}, {ID, 1, 5}}},
      {"a&&b||c>=d>e", {{ID, 1, 1}, {AND, 1, 2}, {ID, 1, 4}, {OR, 1, 5}, {ID, 1, 7},
                        {GE, 1, 8}, {ID, 1, 10}, {GT, 1, 11}, {ID, 1, 12}}},
      {"x/y", {{ID, 1, 1}, {DIV, 1, 2}, {ID, 1, 3}}},
      {"x//y */ z\nw", {{ID, 1, 1}, {ID, 2, 1}}},
      {"x/*y*/z", {{ID, 1, 1}, {ID, 1, 7}}},
      // Comments do not nest; inside one every byte but a line feed is a column.
      {"/* /* */x", {{ID, 1, 9}}},
      {"/*\r\t*/x", {{ID, 1, 7}}},
      {"/*a\nbc*/ x", {{ID, 2, 6}}},
      {"int a;", {{INT, 1, 1}, {ID, 1, 5}, {';', 1, 6}}},
      {"\ta\n  b", {{ID, 1, 2}, {ID, 2, 3}}},
      {"classx class x", {{ID, 1, 1}, {CLASS, 1, 8}, {ID, 1, 14}}},
      {"Int ifx _if if_ if", {{ID, 1, 1}, {ID, 1, 5}, {ID, 1, 9}, {ID, 1, 13}, {IF, 1, 17}}},
      {"007", {{NUM, 1, 1}, {NUM, 1, 2}, {NUM, 1, 3}}},
      {"00.5", {{NUM, 1, 1}, {NUM, 1, 2}}},
      {"1.2.3", {{NUM, 1, 1}, {NUM, 1, 4}}},
      {"0..1", {{NUM, 1, 1}, {NUM, 1, 3}}},
      {"1e5", {{NUM, 1, 1}, {ID, 1, 2}}},
      {"10.0f", {{NUM, 1, 1}, {ID, 1, 5}}},
      {"a.b .x", {{ID, 1, 1}, {'.', 1, 2}, {ID, 1, 3}, {'.', 1, 5}, {ID, 1, 6}}},
      {"-1", {{MINUS, 1, 1}, {NUM, 1, 2}}},
      {"(){}[],;", {{'(', 1, 1}, {')', 1, 2}, {'{', 1, 3}, {'}', 1, 4},
                    {'[', 1, 5}, {']', 1, 6}, {',', 1, 7}, {';', 1, 8}}},
      // An unterminated comment just ends the input.
      {"a /* b", {{ID, 1, 1}}},
      {"a // b", {{ID, 1, 1}}},
  };
  for (const Case &c : cases) EXPECT_EQ(lexAll(c.text), c.toks) << c.text;
}

TEST(Lexer, EveryKeywordHasItsCode) {
  const char *words[] = {"public", "int", "float", "main", "extends", "class", "if", "else",
                         "while", "continue", "break", "return", "putnum", "putch", "putarray",
                         "starttime", "stoptime", "true", "false", "length", "this", "new",
                         "getnum", "getch", "getarray"};
  std::string text;
  // The space after each word keeps neighbours from joining into one identifier.
  for (const char *w : words) text += std::string(w) + " ";
  std::vector<Tok> toks = lexAll(text);
  // This must be an ASSERT, as the loop indexes toks up to 24.
  ASSERT_EQ(toks.size(), 25u);
  // Bison numbers named tokens from 258 in order of declaration, so the words are listed in that
  // order: keywords take 258 to 282 and the operators below 283 to 294. A token inserted among
  // them shifts those after it.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(toks[i].code, 258 + i) << words[i];
  std::vector<Tok> ops = lexAll("+ - * / || && < <= > >= == !=");
  ASSERT_EQ(ops.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ops[i].code, 283 + i);
}

TEST(Lexer, CarriageReturnsDoNotMovePositions) {
  std::string lf = "int a;\n  b = 1.5;\n\tc\n";
  std::string crlf = "int a;\r\n  b = 1.5;\r\n\tc\r\n";
  EXPECT_EQ(lexAll(lf), lexAll(crlf));
  // The tab counts as one column, which puts c at column 2.
  EXPECT_EQ(lexAll(crlf).back(), (Tok{ID, 3, 2}));
}

TEST(Lexer, NumberValues) {
  EXPECT_EQ(numValue("1.5"), 1.5f);
  EXPECT_EQ(numValue("0.1"), 0.1f);
  EXPECT_EQ(numValue("12."), 12.0f);
  EXPECT_EQ(numValue(".25"), 0.25f);
  EXPECT_EQ(numValue("7"), 7.0f);
  EXPECT_EQ(numValue("7.0"), 7.0f);
  // Rounded once from the double value of the whole text.
  EXPECT_EQ(numValue("16777217"), 16777216.0f);
  EXPECT_EQ(numValue("123456789"), 123456792.0f);  // the longest literal read without strtod
  EXPECT_EQ(numValue("999999999"), 1e9f);
  EXPECT_EQ(numValue("1234567891"), 1234567936.0f);
  // This value is above the largest signed 32-bit integer.
  EXPECT_EQ(numValue("3000000000"), 3e9f);
  // A one with 60 zeros still fits a double but exceeds the largest float, so narrowing gives
  // infinity.
  EXPECT_TRUE(std::isinf(numValue("1" + std::string(60, '0'))));
}

TEST(Lexer, IdentifiersAreFreshCopiesOfAnyLength) {
  std::string name(100000, 'q');
  LEX_reset("x " + name + " y");
  ASSERT_EQ(yylex(), ID);
  // The name is kept across two more scans, so its text must not live in a buffer the scanner
  // reuses.
  A_name x = yylval.name;
  ASSERT_EQ(yylex(), ID);
  EXPECT_EQ(std::string(yylval.name.id), name);
  ASSERT_EQ(yylex(), ID);
  // x and a space take columns 1 and 2, the long name 3 to 100002, and a space 100003.
  EXPECT_EQ(yylval.name.col, 100004);
  EXPECT_STREQ(x.id, "x");
  EXPECT_EQ(x.line, 1);
  EXPECT_EQ(x.col, 1);
}

// Scans text with standard output joined to standard error, so a death test
// can see the message that the scanner writes on standard output.
void lexToStderr(const std::string &text) {
  // Flushing first keeps text already buffered for standard output from landing in standard error,
  // where it would break the anchored patterns. The redirection is not undone, so this belongs in
  // a death test's child process.
  std::fflush(stdout);
  dup2(2, 1);
  lexAll(text);
}

TEST(LexerDeathTest, IllegalBytesStopAtTheirColumn) {
  // The threadsafe style runs the test binary afresh for the child instead of continuing straight
  // from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *text, *message;
  };
  // The patterns are anchored at both ends, so the message must be all that is printed. In
  // "a\r\r~" the carriage returns take no column, leaving ~ at column 2.
  const Case cases[] = {
      {"a & b", "^\\(line:1 col:3\\) illegal input \"&\"\n$"},
      {"a | b", "^\\(line:1 col:3\\) illegal input \"\\|\"\n$"},
      {"x\n  #", "^\\(line:2 col:3\\) illegal input \"#\"\n$"},
      {"/*\n*/ a @", "^\\(line:2 col:6\\) illegal input \"@\"\n$"},
      {"a\r\r~", "^\\(line:1 col:2\\) illegal input \"~\"\n$"},
      {"\x01", "^\\(line:1 col:1\\) illegal input \"\x01\"\n$"},
  };
  for (const Case &c : cases) EXPECT_EXIT(lexToStderr(c.text), testing::ExitedWithCode(1), c.message) << c.text;
}

}  // namespace
