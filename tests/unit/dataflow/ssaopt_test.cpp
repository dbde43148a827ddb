// The improvement passes over small functions in SSA form, each on its own,
// compared as the formatted lines they leave.
#include "dataflow/ssaopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataflow_test_util.h"

using namespace dft;

namespace {

typedef std::vector<std::string> Lines;

// A float Move copy of src into dst, as instruction selection makes it.
AS_instr fmove(Temp_temp dst, Temp_temp src) {
  return AS_Move(String("%`d0 = fadd double %`s0, 0.0"), tl({dst}), tl({src}));
}

TEST(SsaOptExactCopies, FloatMovesOnly) {
  Temp_temp a = tmp(101, T_float), b = tmp(102, T_float), c = tmp(103, T_float), i = tmp(104), j = tmp(105);
  AS_instrList code = il({fmove(b, a),
                          op("%`d0 = fadd double %`s0, 0.0", {c}, {a}),  // an addition the program wrote
                          move(j, i)});
  SSAOPT_exactCopies(code);
  EXPECT_EQ(lines(code), (Lines{"%r102 = fadd double %r101, -0.0", "%r103 = fadd double %r101, 0.0",
                                "%r105 = add i64 %r104, 0"}));
}

// Each case: instructions in, the lines propagation leaves (definitions stay;
// removing them is another pass).
TEST(SsaOptPropagate, CopiesAndConstantsReachTheirUses) {
  Temp_temp x = tmp(100), c = tmp(101), d = tmp(102), e = tmp(103), f = tmp(104, T_float),
            g = tmp(105, T_float), z = tmp(106, T_float), y = tmp(107, T_float), p = tmp(108);
  AS_instrList code = il({
      op("%`d0 = call i64 @getint()", {x}, {}),
      op("%`d0 = add i64 -7, 0", {c}, {}),
      move(d, x),
      move(e, d),                                    // a chain of copies ends at x
      op("%`d0 = fadd double 1.500000, 0.0", {f}, {}),
      op("%`d0 = fadd double -0.000000, 0.0", {z}, {}),  // -0.0 + 0.0 is +0.0
      op("%`d0 = call double @getfloat()", {y}, {}),
      op("%`d0 = fadd double %`s0, -0.0", {g}, {y}),  // an exact copy
      op("%`d0 = mul i64 %`s0, %`s1", {p}, {e, c}),
      op("%`d0 = icmp slt i64 %`s0, %`s1", {p}, {c, e}),
      op("store i64 %`s0, i64* %`s1", {}, {c, p}),
      op("call void @putfloat(double %`s0)", {}, {f}),
      op("call void @putfloat(double %`s0)", {}, {z}),
      op("%`d0 = fadd double %`s0, %`s1", {f}, {g, f}),
      op("%`d0 = call i64 %`s0(i64 %`s1, i64 %`s2, double %`s3)", {x}, {p, e, c, g}),
      op("%`d0 = frob %`s0, %`s1", {x}, {c, e}),  // unknown: renames only
      op("ret i64 %`s0", {}, {c}),
  });
  SSAOPT_propagate(code);
  EXPECT_EQ(lines(code), (Lines{
                             "%r100 = call i64 @getint()",
                             "%r101 = add i64 -7, 0",
                             "%r102 = add i64 %r100, 0",
                             "%r103 = add i64 %r100, 0",
                             "%r104 = fadd double 1.500000, 0.0",
                             "%r106 = fadd double -0.000000, 0.0",
                             "%r107 = call double @getfloat()",
                             "%r105 = fadd double %r107, -0.0",
                             "%r108 = mul i64 %r100, -7",
                             "%r108 = icmp slt i64 -7, %r100",
                             "store i64 -7, i64* %r108",
                             "call void @putfloat(double 1.500000)",
                             "call void @putfloat(double 0.0)",
                             "%r104 = fadd double %r107, 1.500000",
                             "%r100 = call i64 %r108(i64 %r100, i64 -7, double %r107)",
                             "%r100 = frob %r101, %r100",
                             "ret i64 -7",
                         }));
}

TEST(SsaOptPropagate, RealAdditionsOfZeroStay) {
  // x + 0.0 that the program wrote is not a copy: it turns -0.0 into +0.0.
  Temp_temp x = tmp(100, T_float), y = tmp(101, T_float);
  AS_instrList code = il({op("%`d0 = call double @getfloat()", {x}, {}),
                          op("%`d0 = fadd double %`s0, 0.0", {y}, {x}),
                          op("call void @putfloat(double %`s0)", {}, {y})});
  SSAOPT_propagate(code);
  EXPECT_EQ(lines(code).back(), "call void @putfloat(double %r101)");
}

TEST(SsaOptPropagate, PhisOfOneValue) {
  // A value that travels unchanged through the phis of two nested loops, a
  // phi of one constant from both sides, and a phi of two values that stays.
  Temp_temp x = tmp(100), outer = tmp(101), inner = tmp(102), k = tmp(103), two = tmp(104),
            m = tmp(105), n = tmp(106), q = tmp(107);
  AS_instrList code = il({
      label("E"), op("%`d0 = call i64 @getint()", {x}, {}), op("%`d0 = add i64 2, 0", {k}, {}),
      move(two, k), br("H"),
      label("H"), op("%`d0 = phi i64 [%`s0,%E],[%`s1,%I]", {outer}, {x, inner}), br("I"),
      label("I"), op("%`d0 = phi i64 [%`s0,%H],[%`s1,%I]", {inner}, {outer, inner}),
      op("%`d0 = phi i64 [%`s0,%H],[%`s1,%I]", {m}, {k, two}),
      op("%`d0 = phi i64 [%`s0,%H],[%`s1,%I]", {q}, {x, n}),
      op("%`d0 = add i64 %`s0, %`s1", {n}, {inner, m}),
      op("call void @putint(i64 %`s0)", {}, {q}), br("I"),
  });
  SSAOPT_propagate(code);
  Lines out = lines(code);
  EXPECT_EQ(out[6], "%r101 = phi i64 [%r100,%E],[%r100,%I]");
  EXPECT_EQ(out[9], "%r102 = phi i64 [%r100,%H],[%r100,%I]");
  EXPECT_EQ(out[10], "%r105 = phi i64 [2,%H],[2,%I]");
  EXPECT_EQ(out[11], "%r107 = phi i64 [%r100,%H],[%r106,%I]");
  EXPECT_EQ(out[12], "%r106 = add i64 %r100, 2");
}

TEST(SsaOptPropagate, CopiesInACycleStay) {
  // Copies of each other can only be in blocks nothing reaches; they must
  // not send the pass round for ever.
  Temp_temp a = tmp(100), b = tmp(101), c = tmp(102);
  AS_instrList code = il({label("U"), move(a, b), move(b, c), move(c, a),
                          op("call void @putint(i64 %`s0)", {}, {a}), br("U")});
  SSAOPT_propagate(code);
  EXPECT_EQ(lines(code).size(), 6u);
}

TEST(SsaOptPropagate, ACycleLeavesTheOtherChainsOfItsFunction) {
  // One copy of the cycle keeps its own value, so the use reads a member of
  // the cycle; a chain beside it still ends at its source.
  Temp_temp a = tmp(100), b = tmp(101), c = tmp(102), x = tmp(103), d = tmp(104), e = tmp(105);
  AS_instrList code = il({label("E"), op("%`d0 = call i64 @getint()", {x}, {}), move(d, x), move(e, d),
                          op("call void @putint(i64 %`s0)", {}, {e}), op("ret i64 0", {}, {}),
                          label("U"), move(a, b), move(b, c), move(c, a),
                          op("call void @putint(i64 %`s0)", {}, {a}), br("U")});
  SSAOPT_propagate(code);
  Lines out = lines(code);
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[4], "call void @putint(i64 %r103)");
  EXPECT_TRUE(out[10] == "call void @putint(i64 %r100)" || out[10] == "call void @putint(i64 %r101)" ||
              out[10] == "call void @putint(i64 %r102)")
      << out[10];
  // Each copy of the cycle reads the member that kept its value (in a block
  // nothing reaches, that member's own copy may read itself).
  std::string kept = out[10].substr(22, out[10].size() - 23);  // "%r10N" of "...(i64 %r10N)"
  for (int k = 7; k <= 9; k++) EXPECT_EQ(out[k].substr(out[k].find(" = ")), " = add i64 " + kept + ", 0");
}

TEST(SsaOptRemoveDead, DefinitionsWithoutEffects) {
  Temp_temp a = tmp(100), b = tmp(101), c = tmp(102), p = tmp(103), l = tmp(104), q = tmp(105),
            r = tmp(106), s = tmp(107), f = tmp(108, T_float);
  AS_instrList code = il({
      label("E"), op("%`d0 = call i64 @getint()", {a}, {}),  // a call stays, used or not
      op("%`d0 = add i64 5, 0", {b}, {}),
      op("%`d0 = mul i64 %`s0, %`s1", {c}, {a, b}),           // dead through its only user
      op("%`d0 = sub i64 %`s0, 1", {s}, {c}),
      op("%`d0 = inttoptr i64 %`s0 to i64*", {p}, {a}),
      op("%`d0 = load i64, i64* %`s0", {l}, {p}),              // a load may fault: it stays
      op("%`d0 = sdiv i64 %`s0, %`s1", {q}, {a, a}),           // so may a division
      op("%`d0 = sitofp i64 %`s0 to double", {f}, {a}), br("L"),
      label("L"), op("%`d0 = phi i64 [%`s0,%E],[%`s1,%L]", {r}, {a, r}),  // a phi only itself reads
      op("call void @putint(i64 %`s0)", {}, {a}), br("L"),
  });
  EXPECT_EQ(lines(SSAOPT_removeDead(code)),
            (Lines{"E:", "%r100 = call i64 @getint()", "%r103 = inttoptr i64 %r100 to i64*",
                   "%r104 = load i64, i64* %r103", "%r105 = sdiv i64 %r100, %r100", "br label %L", "L:",
                   "call void @putint(i64 %r100)", "br label %L"}));
}

TEST(SsaOptAddresses, SumsUsedOnlyAsAddresses) {
  Temp_temp base = tmp(100), i = tmp(101), off = tmp(102), a = tmp(103), p = tmp(104), v = tmp(105),
            f = tmp(106), q = tmp(107), both = tmp(108), r = tmp(109), w = tmp(110), s = tmp(111);
  AS_instrList code = il({
      op("%`d0 = call i64 @getint()", {base}, {}),
      op("%`d0 = call i64 @getint()", {i}, {}),
      op("%`d0 = mul i64 %`s0, 8", {off}, {i}),
      op("%`d0 = add i64 %`s0, %`s1", {a}, {off, base}),  // the product is the offset
      op("%`d0 = inttoptr i64 %`s0 to i64*", {p}, {a}),
      op("%`d0 = load i64, i64* %`s0", {v}, {p}),
      op("%`d0 = add i64 %`s0, 16", {f}, {base}),           // a field
      op("%`d0 = inttoptr i64 %`s0 to i64*", {q}, {f}),
      op("store i64 %`s0, i64* %`s1", {}, {v, q}),
      op("%`d0 = add i64 %`s0, 8", {both}, {base}),         // an address and a number
      op("%`d0 = inttoptr i64 %`s0 to i64*", {r}, {both}),
      op("%`d0 = load i64, i64* %`s0", {w}, {r}),
      op("%`d0 = add i64 %`s0, %`s1", {s}, {both, w}),
      op("call void @putint(i64 %`s0)", {}, {both}),
  });
  SSAOPT_addresses(code);
  EXPECT_EQ(lines(code), (Lines{
                             "%r100 = call i64 @getint()",
                             "%r101 = call i64 @getint()",
                             "%r102 = mul i64 %r101, 8",
                             "%r103 = inttoptr i64 %r100 to ptr",
                             "%r104 = getelementptr i8, ptr %r103, i64 %r102",
                             "%r105 = load i64, i64* %r104",
                             "%r106 = inttoptr i64 %r100 to ptr",
                             "%r107 = getelementptr i8, ptr %r106, i64 16",
                             "store i64 %r105, i64* %r107",
                             "%r108 = add i64 %r100, 8",
                             "%r109 = inttoptr i64 %r108 to i64*",
                             "%r110 = load i64, i64* %r109",
                             "%r111 = add i64 %r108, %r110",
                             "call void @putint(i64 %r108)",
                         }));
}

TEST(SsaOptLinkage, OnlyMainStaysExternal) {
  AS_instr m = AS_Oper(String("define i64 @main() {"), nullptr, nullptr, nullptr);
  AS_instr f = AS_Oper(String("define double @A$f(i64 %`s0) {"), nullptr, tl({tmp(99)}), nullptr);
  EXPECT_EQ(AS_formatText(SSAOPT_linkage(m), Temp_name()), "define i64 @main() {");
  EXPECT_EQ(AS_formatText(SSAOPT_linkage(f), Temp_name()), "define internal double @A$f(i64 %r99) {");
}

}  // namespace
