// The text buffer: its number spellings against the C library's, and the
// order and completeness of what reaches a stream.
#include "support/textout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// What "%lld" writes of v.
std::string printfDec(long long v) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", v);
  return text;
}

// What "%f" writes of v.
std::string printfFixed(double v) {
  char text[400];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

// Everything written to a temporary stream by write, read back.
template <typename Write> std::string throughStream(Write write) {
  FILE *f = std::tmpfile();
  write(f);
  std::fflush(f);
  std::string text(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  size_t got = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  text.resize(got);
  return text;
}

}  // namespace

TEST(TextDec, SpellsLikePrintf) {
  const long long cases[] = {0,      1,       9,        10,        11,        99,       100,
                             101,    999,     1000,     65535,     100000,    2147483647,
                             -1,     -9,      -10,      -100,      -2147483648LL,
                             LLONG_MAX, LLONG_MIN, 4294967296LL, 12345678901234LL};
  U_Text text;
  std::string expected;
  for (long long v : cases) {
    text.dec(v);
    text.ch('|');
    expected += printfDec(v) + "|";
  }
  EXPECT_EQ(text.text(), expected);
}

// Exact ties at the seventh decimal (2^-7 = 0.0078125), values that round up
// across the point, negative zero, the extremes of float and double, and the
// special values.
TEST(TextFixed6, SpellsLikePrintf) {
  const double cases[] = {0.0,       -0.0,       0.5,        1.0 / 3,  0.0078125,  -0.0078125,
                          0.0234375, 0.9999995,  9.9999996,  -2.5,     1e-7,       5e-7,
                          123456.789, 16777216.0, 3.4028234663852886e38, 1.401298464324817e-45,
                          std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double v : cases) {
    U_Text text;
    text.fixed6(v);
    EXPECT_EQ(text.text(), printfFixed(v)) << v;
  }
  // Every float of a spread of exponents, as the writers pass them.
  for (int e = -30; e <= 30; e++)
    for (int m = -300; m <= 300; m += 7) {
      double v = static_cast<double>(static_cast<float>(std::ldexp(m, e)));
      U_Text text;
      text.fixed6(v);
      ASSERT_EQ(text.text(), printfFixed(v)) << v;
    }
}

// In memory the buffer grows; take() gives the text and starts empty again.
TEST(TextMemory, GrowsAndTakes) {
  U_Text text;
  std::string expected;
  for (int i = 0; i < 5000; i++) {
    text.str("name");
    text.spaces(i % 13);
    text.dec(i);
    expected += "name" + std::string(static_cast<size_t>(i % 13), ' ') + std::to_string(i);
  }
  text.str(nullptr);
  text.spaces(-4);
  EXPECT_EQ(text.take(), expected);
  EXPECT_EQ(text.text(), "");
  text.lit("again");
  EXPECT_EQ(text.text(), "again");
}

// Text larger than the buffer, in small and large pieces, lands in order and
// between what the stream was given before and after.
TEST(TextStream, KeepsOrderAroundDirectWrites) {
  const std::string big(300000, 'x');
  std::string expected = "before\n";
  std::string got = throughStream([&](FILE *f) {
    std::fputs("before\n", f);
    {
      U_Text text(f);
      for (int i = 0; i < 20000; i++) text.dec(i);
      text.spaces(200000);
      text.put(big.data(), big.size());
      text.lit("end\n");
    }
    std::fputs("after\n", f);
    {
      U_Text text(f);  // a second writer on the same stream, after the first ended
      text.lit("second\n");
      text.flush();
      text.lit("third\n");
    }
  });
  for (int i = 0; i < 20000; i++) expected += std::to_string(i);
  expected += std::string(200000, ' ') + big + "end\nafter\nsecond\nthird\n";
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}
