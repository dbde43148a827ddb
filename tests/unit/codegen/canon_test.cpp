// Canonicalisation: linearisation, basic blocks and trace scheduling.
//
// Expected listings name fresh temporaries and labels relative to the
// counters at the start of each case: "$k" stands for the k-th temporary made
// by the case and "@k" for the k-th label number.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codegen/canon.h"
#include "codegen/print_stm.h"
#include "support/util.h"

namespace {

// The listing of list at depth 0.
std::string listing(T_stmList list) {
  // open_memstream lets the printer write into a growing heap buffer. buf and size are reliable
  // only after a flush or close, so fclose comes before the string is built, and the buffer must
  // then be freed here.
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  printStm_StmList(out, list, 0);
  fclose(out);
  std::string text(buf, size);
  free(buf);
  return text;
}

// The listing of every block in order.
std::string blockListing(C_stmListList blocks) {
  // The "--" line after each block makes the cuts visible, so two lists with the same statements
  // but different block boundaries give different texts. A null list gives the empty string.
  std::string text;
  for (; blocks != nullptr; blocks = blocks->tail) text += listing(blocks->head) + "--\n";
  return text;
}

// Replaces each "$k" by tempBase + k and each "@k" by labelBase + k.
std::string numbered(const std::string &text, int tempBase, int labelBase) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    // A marker counts only when a digit follows it; otherwise the "$" or "@" is copied like any
    // other character.
    if ((c == '$' || c == '@') && i + 1 < text.size() && isdigit(static_cast<unsigned char>(text[i + 1]))) {
      // Reads the whole decimal number and leaves i on its last digit, so the for loop's own step
      // moves past it. With tempBase 100, "t$12" becomes "t112"; with labelBase 7, "C@0" becomes
      // "C7".
      int k = 0;
      while (i + 1 < text.size() && isdigit(static_cast<unsigned char>(text[i + 1]))) k = k * 10 + (text[++i] - '0');
      out += std::to_string((c == '$' ? tempBase : labelBase) + k);
    } else {
      out += c;
    }
  }
  return out;
}

// Temporaries below 100 never move the counter of fresh temporaries.
T_exp temp(int n, T_type type = T_int) { return T_Temp(Temp_namedtemp(n, type)); }
T_exp ci(int v) { return T_IntConst(v); }
Temp_label label(const char *text) { return Temp_namedlabel(text); }
// The tree constructors take a plain char pointer, so the const of the literal is cast away. The
// text must still not be written to.
char *str(const char *s) { return const_cast<char *>(s); }
// Builds a new call node on each use, so a tree holding two of them has two separate calls. Having
// no arguments, it is the smallest expression whose side effect forces a lift into a temporary.
T_exp getint() { return T_ExtCall(str("getint"), nullptr, T_int); }
// T_Exp makes the call a statement whose value is dropped, which is why the expected listings show
// putint without a temporary for its own result.
T_stm putint(T_exp e) { return T_Exp(T_ExtCall(str("putint"), T_ExpList(e, nullptr), T_int)); }
T_stm seq(T_stm a, T_stm b) { return T_Seq(a, b); }
// A run-time check as irbuild --check makes one: t = value, then a call of
// a failure routine when t is 0.
T_stm check(int t, T_exp value) {
  // The three constants only fill the argument list and show up again in the expected listings as
  // 1, 2, 3.
  T_stm fail = T_Exp(T_ExtCall(str("__brem_null_fail"), T_ExpList(ci(1), T_ExpList(ci(2), T_ExpList(ci(3), nullptr))), T_int));
  // When t is 0 control goes to F, runs the failure call and falls into OK; otherwise it goes to
  // OK directly. The labels F and OK are fixed names, so a body can hold one such check at most
  // without defining a label twice.
  return seq(T_Move(temp(t), value),
             seq(T_Cjump(T_eq, temp(t), ci(0), label("F"), label("OK")),
                 seq(T_Label(label("F")), seq(fail, T_Label(label("OK"))))));
}
T_stmList list(std::initializer_list<T_stm> stms) {
  // Cells are added at the front, so the walk goes from the last statement to the first and the
  // list ends up in the written order. An empty initializer gives null.
  T_stmList l = nullptr;
  for (auto it = stms.end(); it != stms.begin();) l = T_StmList(*--it, l);
  return l;
}
C_stmListList blocks(std::initializer_list<T_stmList> lists) {
  C_stmListList l = nullptr;
  for (auto it = lists.end(); it != lists.begin();) l = C_StmListList(*--it, l);
  return l;
}

TEST(Linearize, FlatBodyKeepsItsStatementsAndMakesNoTemporaries) {
  T_stm s[] = {T_Move(temp(1), T_Binop(T_plus, temp(2), ci(1))), T_Label(label("X")),
               T_Cjump(T_lt, temp(1), ci(3), label("X"), label("Y")), T_Label(label("Y")),
               T_Return(temp(1))};
  // The nesting leans both ways on purpose: flattening must give s[0] to s[4] in order whatever
  // the shape of the SEQ tree.
  T_stm body = seq(s[0], seq(seq(s[1], s[2]), seq(s[3], s[4])));
  int before = Temp_counter();
  T_stmList out = C_linearize(body);
  for (T_stm expected : s) {
    ASSERT_NE(out, nullptr);
    // Compares pointers, not text: a statement with nothing to lift must come out as the same
    // node, not as a rebuilt copy.
    EXPECT_EQ(out->head, expected);
    out = out->tail;
  }
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Temp_counter(), before);
}

TEST(Linearize, SideEffectsAreLiftedInTheirOrder) {
  // The cases fix which number each temporary gets as well as the order of the moves. In the first
  // one, with the counter at 100, f's result goes to t100 and g's to t101, since both calls are
  // lifted first; t102 then saves t100 across the call of g. A left operand is saved only if the
  // statements lifted from the right could change it: a constant is not, t4 is before getint, and
  // t4 is not before a check that assigns only t9.
  struct Case {
    const char *what;
    T_stm body;
    const char *text;
  } cases[] = {
      {"two calls in one BINOP: each in its own temporary; the first is saved across the second",
       T_Move(temp(1), T_Binop(T_plus,
                               T_Call(str("f"), temp(2), T_ExpList(temp(2), nullptr), T_int),
                               T_Call(str("g"), temp(3), T_ExpList(temp(3), nullptr), T_int))),
       "  Move t$0:int, t2:int.f t2:int:int\n"
       "  Move t$2:int, t$0:int\n"
       "  Move t$1:int, t3:int.g t3:int:int\n"
       "  Move t1:int, Binop(T_plus, t$2:int, t$1:int):int\n"},
      {"a constant left operand commutes with a call on the right",
       T_Move(temp(1), T_Binop(T_plus, ci(5), getint())),
       "  Move t$0:int, getint :int\n"
       "  Move t1:int, Binop(T_plus, 5:int, t$0:int):int\n"},
      {"a temporary left operand is saved before the call on the right",
       T_Move(temp(1), T_Binop(T_plus, temp(4), getint())),
       "  Move t$1:int, t4:int\n"
       "  Move t$0:int, getint :int\n"
       "  Move t1:int, Binop(T_plus, t$1:int, t$0:int):int\n"},
      {"SEQ processes its right part first, so its temporaries come first",
       seq(putint(getint()), putint(getint())),
       "  Move t$1:int, getint :int\n"
       "  putint t$1:int:int\n"
       "  Move t$0:int, getint :int\n"
       "  putint t$0:int:int\n"},
      {"an ESEQ in the address of a stored MEM is hoisted before the MOVE",
       T_Move(T_Mem(T_Eseq(T_Move(temp(5), ci(8)), temp(5)), T_int), ci(1)),
       "  Move t5:int, 8:int\n"
       "  Move Mem(t5:int):int, 1:int\n"},
      {"a MOVE to an ESEQ runs the ESEQ's statement first",
       T_Move(T_Eseq(T_Move(temp(6), ci(2)), temp(7)), ci(3)),
       "  Move t6:int, 2:int\n"
       "  Move t7:int, 3:int\n"},
      {"a returned call gets a temporary of its type",
       T_Return(T_ExtCall(str("getfloat"), nullptr, T_float)),
       "  Move t$0:float, getfloat :float\n"
       "  Return t$0:float\n"},
      {"a CJUMP saves its left operand across a call on the right",
       T_Cjump(T_lt, temp(1), getint(), label("X"), label("Y")),
       "  Move t$1:int, t1:int\n"
       "  Move t$0:int, getint :int\n"
       "  Cjump T_lt, t$1:int, t$0:int, X, Y\n"},
      {"a call inside an argument of a call statement",
       putint(T_Binop(T_plus, getint(), ci(1))),
       "  Move t$0:int, getint :int\n"
       "  putint Binop(T_plus, t$0:int, 1:int):int:int\n"},
      {"an ESEQ's value that is a call: its temporary is made before its arguments'",
       T_Return(T_Eseq(T_Move(temp(8), ci(0)),
                       T_ExtCall(str("malloc"), T_ExpList(getint(), nullptr), T_int))),
       "  Move t8:int, 0:int\n"
       "  Move t$1:int, getint :int\n"
       "  Move t$0:int, malloc t$1:int:int\n"
       "  Return t$0:int\n"},
      {"a temporary left operand is not saved before a run-time check on the right",
       T_Move(temp(1), T_Binop(T_plus, temp(4), T_Eseq(check(9, T_Mem(temp(2), T_int)), temp(9)))),
       "  Move t9:int, Mem(t2:int):int\n"
       "  Cjump T_eq, t9:int, 0:int, F, OK\n"
       " F:\n"
       "  __brem_null_fail 1:int, 2:int, 3:int:int\n"
       " OK:\n"
       "  Move t1:int, Binop(T_plus, t4:int, t9:int):int\n"},
      {"it is saved when the check assigns it",
       T_Move(temp(1), T_Binop(T_plus, temp(4), T_Eseq(check(4, ci(0)), temp(9)))),
       "  Move t$0:int, t4:int\n"
       "  Move t4:int, 0:int\n"
       "  Cjump T_eq, t4:int, 0:int, F, OK\n"
       " F:\n"
       "  __brem_null_fail 1:int, 2:int, 3:int:int\n"
       " OK:\n"
       "  Move t1:int, Binop(T_plus, t$0:int, t9:int):int\n"},
      {"and when the statement stores to memory as well",
       T_Move(temp(1), T_Binop(T_plus, T_Mem(temp(4), T_int),
                               T_Eseq(seq(T_Move(T_Mem(temp(4), T_int), ci(0)), check(9, ci(0))), temp(9)))),
       "  Move t$0:int, Mem(t4:int):int\n"
       "  Move Mem(t4:int):int, 0:int\n"
       "  Move t9:int, 0:int\n"
       "  Cjump T_eq, t9:int, 0:int, F, OK\n"
       " F:\n"
       "  __brem_null_fail 1:int, 2:int, 3:int:int\n"
       " OK:\n"
       "  Move t1:int, Binop(T_plus, t$0:int, t9:int):int\n"},
      {"no-ops vanish when joined", seq(T_Exp(ci(0)), seq(T_Jump(label("X")), T_Exp(ci(7)))),
       "  Jump X\n"},
  };
  for (const Case &c : cases) {
    // Read before C_linearize runs, since "$0" stands for the first temporary that this case
    // makes. Each case takes its own base because earlier ones have moved the counter. The texts
    // hold no "@", so the label base can be 0.
    int tempBase = Temp_counter();
    EXPECT_EQ(listing(C_linearize(c.body)), numbered(c.text, tempBase, 0)) << c.what;
  }
}

TEST(Linearize, AbsentOrVanishingBodyGivesTheEmptyList) {
  EXPECT_EQ(C_linearize(nullptr), nullptr);
  // Null children of a SEQ count as absent statements, so a tree made only of them must flatten to
  // null just as a null body does.
  EXPECT_EQ(C_linearize(seq(nullptr, seq(nullptr, nullptr))), nullptr);
}

TEST(BasicBlocks, CutsAtLabelsAndBranches) {
  // The expected numbers count from here. With the counter at 7, the done label is C7, the
  // statements before X get C8, and those after the Return, which have no label either, get C9.
  // The named labels X and Y must not use up numbers.
  int l = Temp_labelCounter();
  C_block b = C_basicBlocks(list({T_Move(temp(1), ci(1)), T_Label(label("X")),
                                  T_Move(temp(2), ci(2)), T_Return(temp(2)),
                                  T_Move(temp(3), ci(3)), T_Jump(label("X")), T_Label(label("Y"))}));
  EXPECT_EQ(Temp_labelstring(b.label), numbered("C@0", 0, l));  // the done label comes first
  // A block that runs into the next label gets an explicit jump to it, as the first one does to X.
  // The last block, holding only Y, runs off the end of the list and so jumps to the done label.
  EXPECT_EQ(blockListing(b.stmLists), numbered(" C@1:\n  Move t1:int, 1:int\n  Jump X\n--\n"
                                               " X:\n  Move t2:int, 2:int\n  Return t2:int\n--\n"
                                               " C@2:\n  Move t3:int, 3:int\n  Jump X\n--\n"
                                               " Y:\n  Jump C@0\n--\n",
                                               0, l));
}

TEST(BasicBlocks, EmptyListGivesNoBlocksButADoneLabel) {
  int l = Temp_labelCounter();
  C_block b = C_basicBlocks(nullptr);
  EXPECT_EQ(b.stmLists, nullptr);
  // Exactly one number is used: the done label is made, but no label for a first block.
  EXPECT_EQ(Temp_labelCounter(), l + 1);
  // Even without blocks the schedule ends with the done label and a return of -1, so a jump to the
  // done label has somewhere to land.
  EXPECT_EQ(listing(C_traceSchedule(b)), numbered(" C@0:\n  Return -1:int\n", 0, l));
}

TEST(TraceSchedule, JumpsToUnplacedBlocksAreRemoved) {
  C_block b{blocks({list({T_Label(label("LA")), T_Move(temp(1), ci(1)), T_Jump(label("LC"))}),
                    list({T_Label(label("LB")), T_Jump(label("D"))}),
                    list({T_Label(label("LC")), T_Jump(label("LB"))})}),
            label("D")};
  // The trace goes LA, LC, LB, and the jumps to LC and LB disappear because their targets now
  // follow directly. "Jump D" stays although D comes next: D heads no block in the list, its label
  // being added after the last trace.
  EXPECT_EQ(listing(C_traceSchedule(b)),
            " LA:\n  Move t1:int, 1:int\n LC:\n LB:\n  Jump D\n D:\n  Return -1:int\n");
}

TEST(TraceSchedule, FalseTargetFollowsAndBackEdgesStay) {
  T_stm test = T_Cjump(T_lt, temp(1), ci(10), label("LBody"), label("LEnd"));
  C_block b{blocks({list({T_Label(label("LA")), T_Jump(label("LB"))}),
                    list({T_Label(label("LB")), test}),
                    list({T_Label(label("LBody")), T_Jump(label("LB"))}),
                    list({T_Label(label("LEnd")), T_Return(temp(1))})}),
            label("D")};
  // LB is followed by its false target LEnd, not by LBody, which is listed earlier. The return
  // ends that trace, so the next one starts at the unplaced LBody, whose jump must stay because LB
  // is already placed.
  EXPECT_EQ(listing(C_traceSchedule(b)),
            " LA:\n LB:\n  Cjump T_lt, t1:int, 10:int, LBody, LEnd\n LEnd:\n  Return t1:int\n"
            " LBody:\n  Jump LB\n D:\n  Return -1:int\n");
}

TEST(TraceSchedule, CjumpIsNegatedWhenOnlyItsTrueTargetIsFree) {
  C_block b{blocks({list({T_Label(label("LF")), T_Return(ci(0))}),
                    list({T_Label(label("LA")), T_Cjump(T_lt, temp(1), ci(0), label("LT"), label("LF"))}),
                    list({T_Label(label("LT")), T_Return(ci(1))})}),
            label("D")};
  // LF is placed first, so the false target cannot follow the CJUMP. Turning T_lt into T_ge and
  // swapping the labels keeps the meaning: for t1 = -1 the new test fails and control falls into
  // LT, as before.
  EXPECT_EQ(listing(C_traceSchedule(b)),
            " LF:\n  Return 0:int\n LA:\n  Cjump T_ge, t1:int, 0:int, LF, LT\n LT:\n  Return 1:int\n"
            " D:\n  Return -1:int\n");
}

TEST(TraceSchedule, CjumpWithBothTargetsPlacedGetsAFreshFalseLabel) {
  C_block b{blocks({list({T_Label(label("LT")), T_Return(ci(1))}),
                    list({T_Label(label("LF")), T_Return(ci(0))}),
                    list({T_Label(label("LA")), T_Cjump(T_eq, temp(1), ci(0), label("LT"), label("LF"))})}),
            label("D")};
  // Taken after the blocks are built and right before scheduling, so that "@0" is the label the
  // scheduler makes.
  int l = Temp_labelCounter();
  // Neither target can follow, so the false side goes to the new label, which is placed right
  // after the CJUMP and jumps on to LF. The true target and the comparison stay as they were.
  EXPECT_EQ(listing(C_traceSchedule(b)),
            numbered(" LT:\n  Return 1:int\n LF:\n  Return 0:int\n LA:\n"
                     "  Cjump T_eq, t1:int, 0:int, LT, C@0\n C@0:\n  Jump LF\n D:\n  Return -1:int\n",
                     0, l));
}

// Deep trees and long lists: no stack overflow, and every pass stays linear
// (a quadratic pass would not finish on these sizes).
TEST(Canon, DeepTreesAndLongListsScale) {
  // The work reports through its result: 1 for a wrong count after linearising, 2 for a wrong
  // count after scheduling, 0 when both are right.
  int status = U_runWithLargeStack([] {
    const int n = 1000000;
    // A left-leaning SEQ chain and a right-leaning one, each of n MOVEs.
    T_stm left = T_Move(temp(1), ci(0));
    for (int i = 1; i < n; i++) left = seq(left, T_Move(temp(1), ci(i)));
    T_stm right = T_Move(temp(2), ci(0));
    for (int i = 1; i < n; i++) right = seq(T_Move(temp(2), ci(i)), right);
    // A BINOP nest n deep with one call at the bottom.
    T_exp e = getint();
    // The right operands are plain temporaries that lift no statements, so the call at the bottom
    // adds one move however deep the nest is.
    for (int i = 0; i < n; i++) e = T_Binop(T_plus, e, temp(3));
    T_stmList out = C_linearize(seq(seq(left, right), T_Return(e)));
    int count = 0;
    for (T_stmList l = out; l != nullptr; l = l->tail) count++;
    // n moves from each chain, one move for the lifted getint and the return: 2,000,002 statements
    // for n = 1,000,000.
    if (count != 2 * n + 2) return 1;
    // A long chain of labelled blocks, each jumping to the next but laid out
    // back to front: scheduling must follow every jump.
    const int m = 300000;
    std::vector<Temp_label> labels;
    for (int i = 0; i < m; i++) labels.push_back(Temp_newlabel());
    T_stmList stms = nullptr;
    // Each pair goes in front of the earlier ones, so labels[m - 1] heads the list and labels[0]
    // comes last. Scheduling starts at labels[m - 1], jumps to labels[0] and climbs to labels[m -
    // 2], whose jump back to the placed first block is the one that stays.
    for (int i = 0; i < m; i++) stms = T_StmList(T_Label(labels[i]), T_StmList(T_Jump(i + 1 < m ? labels[i + 1] : labels[0]), stms));
    T_stmList sched = C_traceSchedule(C_basicBlocks(stms));
    count = 0;
    for (T_stmList l = sched; l != nullptr; l = l->tail) count++;
    // Every label, one kept JUMP (the last block's back edge), done label, return.
    return count == m + 1 + 2 ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
