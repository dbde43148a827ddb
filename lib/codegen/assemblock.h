// Instruction blocks (a label, the instructions, the labels the block may jump
// to), block lists, and joining prolog, blocks and epilog into one list.
#pragma once

#include "codegen/assem.h"

typedef struct AS_block_ *AS_block;
struct AS_block_ {
  AS_instrList instrs;    // shared, not copied
  Temp_label label;       // of the first instruction; absent when not a Label
  Temp_labelList succs;   // jump list of the last instruction, or absent
};

typedef struct AS_blockList_ *AS_blockList;
struct AS_blockList_ {
  AS_block head;
  AS_blockList tail;
};

// A block of a non-empty instruction list.
AS_block AS_Block(AS_instrList instrs);
// One cell of a block list.
AS_blockList AS_BlockList(AS_block head, AS_blockList tail);
// Appends b to a in place; returns a, or b when a is empty.
AS_blockList AS_BlockSplice(AS_blockList a, AS_blockList b);
// The prolog, the blocks in trace order and the epilog as one list; cells are
// relinked in place. With removeJumps set, a jump to a block placed directly
// after it is deleted.
AS_instrList AS_traceSchedule(AS_blockList blocks, AS_instrList prolog,
                              AS_instrList epilog, bool removeJumps);
