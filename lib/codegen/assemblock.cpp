// Instruction blocks and the joining of a function's prolog, blocks and epilog.
#include "codegen/assemblock.h"

#include <unordered_map>
#include <unordered_set>

#include "support/util.h"

// A block of a non-empty instruction list: its label is that of the first
// instruction, its successors the jump list of the last one.
AS_block AS_Block(AS_instrList instrs) {
  AS_block b = U_new<AS_block_>();
  b->instrs = instrs;
  if (instrs == nullptr) return b;
  if (instrs->head->kind == I_LABEL) b->label = instrs->head->u.LABEL.label;
  AS_instrList last = instrs;
  while (last->tail != nullptr) last = last->tail;
  AS_instr tail = last->head;
  if (tail->kind == I_OPER && tail->u.OPER.jumps != nullptr)
    b->succs = tail->u.OPER.jumps->labels;
  return b;
}

// One cell of a block list.
AS_blockList AS_BlockList(AS_block head, AS_blockList tail) {
  AS_blockList cell = U_new<AS_blockList_>();
  cell->head = head;
  cell->tail = tail;
  return cell;
}

// Appends b to a in place; returns a, or b when a is empty.
AS_blockList AS_BlockSplice(AS_blockList a, AS_blockList b) {
  if (a == nullptr) return b;
  AS_blockList last = a;
  while (last->tail != nullptr) last = last->tail;
  last->tail = b;
  return a;
}

// Joins prolog, blocks in trace order and epilog. The label-to-block table is
// a hash map, so that large functions stay linear; a block entered later
// under the same label hides an earlier one, as in a scoped table.
AS_instrList AS_traceSchedule(AS_blockList blocks, AS_instrList prolog,
                              AS_instrList epilog, bool removeJumps) {
  std::unordered_map<Temp_label, AS_block> byLabel;
  for (AS_blockList l = blocks; l != nullptr; l = l->tail)
    if (l->head->label != nullptr) byLabel[l->head->label] = l->head;
  std::unordered_set<AS_block> placed;

  AS_instrList result = nullptr;
  AS_instrList *slot = &result;  // the link the next instructions go into
  AS_blockList remaining = blocks;
  for (;;) {
    while (remaining != nullptr && placed.count(remaining->head) != 0)
      remaining = remaining->tail;
    if (remaining == nullptr) {
      *slot = epilog;
      break;
    }
    AS_block b = remaining->head;
    while (b != nullptr) {
      placed.insert(b);
      *slot = b->instrs;
      if (b->instrs == nullptr) break;
      AS_instrList *lastSlot = slot;
      while ((*lastSlot)->tail != nullptr) lastSlot = &(*lastSlot)->tail;
      AS_instr last = (*lastSlot)->head;
      AS_block next = nullptr;
      if (removeJumps && last->kind == I_OPER && last->u.OPER.jumps != nullptr) {
        Temp_labelList targets = last->u.OPER.jumps->labels;
        if (targets != nullptr && targets->tail == nullptr) {
          auto found = byLabel.find(targets->head);
          if (found != byLabel.end() && placed.count(found->second) == 0)
            next = found->second;
        }
      }
      if (next != nullptr) {
        slot = lastSlot;  // the jump is dropped: its cell is overwritten
      } else {
        slot = &(*lastSlot)->tail;
      }
      b = next;
    }
  }

  if (prolog == nullptr) return result;
  AS_instrList last = prolog;
  while (last->tail != nullptr) last = last->tail;
  last->tail = result;
  return prolog;
}
