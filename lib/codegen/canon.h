// Canonicalisation of one function body: linearisation (no SEQ, no ESEQ,
// calls lifted to statement level), cutting into basic blocks, and trace
// scheduling so that every CJUMP is followed by its false label.
#pragma once

#include "ir/vexairp.h"

// A list of basic blocks; each block is a statement list that begins with a
// LABEL and ends with a JUMP, CJUMP or RETURN.
typedef struct C_stmListList_ *C_stmListList;
struct C_stmListList_ {
  T_stmList head;
  C_stmListList tail;
};

// The result of cutting into blocks: the blocks and the done label, a fresh
// label that no statement defines yet.
struct C_block {
  C_stmListList stmLists;
  Temp_label label;
};

// One cell of a block list.
C_stmListList C_StmListList(T_stmList head, C_stmListList tail);

// Flattens a function body into a statement list without SEQ or ESEQ, every
// call standing alone as MOVE(TEMP, call) or EXP(call). An absent body, or one
// that reduces to nothing, gives the empty list. The tree is rewritten in place.
T_stmList C_linearize(T_stm stm);

// Cuts a linear statement list into basic blocks; the done label is made first.
C_block C_basicBlocks(T_stmList stmList);

// Orders the blocks into traces and appends LABEL(done) and RETURN(-1).
T_stmList C_traceSchedule(C_block b);

// Whether the float comparison of the CJUMP s also holds when an operand is
// NaN. Trace scheduling negates a CJUMP by taking the opposite operator and
// exchanging its labels; for floats the opposite of an ordered comparison
// (one that fails on NaN, as every CJUMP of the IR does) is the unordered one,
// so the CJUMPs it makes this way answer true here and instruction selection
// gives them the unordered predicate.
bool C_isUnorderedCjump(T_stm s);
