// Canonicalisation: linearisation, basic blocks and trace scheduling.
//
// The order in which this module makes temporaries and labels fixes their
// numbers in every later listing, so each step below makes them exactly in
// the order described next to it.

#include "codegen/canon.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/util.h"

namespace {

// The CJUMPs whose float comparison also holds on NaN (those made by negating
// one that does not), for the whole run.
thread_local std::unordered_set<T_stm> g_unorderedCjumps;

// A statement with the side-effect-free expression that remains after it.
struct StmExp {
  T_stm s;
  T_exp e;
};

// Whether s is a no-op: an EXP of a constant.
bool isNop(T_stm s) {
  return s != nullptr && s->kind == T_EXP && s->u.EXP != nullptr && s->u.EXP->kind == T_CONST;
}

// The no-op that canonicalisation itself produces.
T_stm nop() { return T_Exp(T_IntConst(0)); }

// Joins two statements, dropping absent parts and no-ops.
T_stm seq(T_stm x, T_stm y) {
  if (x == nullptr || isNop(x)) return y;
  if (y == nullptr || isNop(y)) return x;
  return T_Seq(x, y);
}

// The walk of a run-time check (the statements irbuild --check makes): it
// gives up once it has seen more than a fixed number of nodes, so that each
// reordering costs at most a constant.
struct CheckWalk {
  int budget = 256;
  bool sawCheck = false;
  std::vector<Temp_temp> assigned;

  // Whether e reads memory and temporaries at most.
  bool pure(T_exp e) {
    if (e == nullptr) return true;
    if (--budget < 0) return false;
    switch (e->kind) {
      case T_BINOP: return pure(e->u.BINOP.left) && pure(e->u.BINOP.right);
      case T_MEM: return pure(e->u.MEM);
      case T_CAST: return pure(e->u.CAST);
      case T_TEMP:
      case T_CONST:
      case T_NAME: return true;
      default: return false;  // calls and ESEQs
    }
  }

  // Whether s assigns temporaries and branches at most, apart from calls of
  // the failure routines of checked programs (which do not return).
  bool check(T_stm s) {
    if (s == nullptr) return true;
    if (--budget < 0) return false;
    switch (s->kind) {
      case T_SEQ: return check(s->u.SEQ.left) && check(s->u.SEQ.right);
      case T_LABEL:
      case T_JUMP: return true;
      case T_CJUMP: return pure(s->u.CJUMP.left) && pure(s->u.CJUMP.right);
      case T_MOVE:
        if (s->u.MOVE.dst == nullptr || s->u.MOVE.dst->kind != T_TEMP) return false;
        assigned.push_back(s->u.MOVE.dst->u.TEMP);
        return pure(s->u.MOVE.src);
      case T_EXP: {
        T_exp call = s->u.EXP;
        if (call == nullptr || call->kind == T_CONST) return true;
        if (call->kind != T_EXTCALL || call->u.EXTCALL.id == nullptr ||
            strncmp(call->u.EXTCALL.id, "__brem_", 7) != 0 ||
            strcmp(call->u.EXTCALL.id, "__brem_source") == 0)
          return false;
        sawCheck = true;
        for (T_expList a = call->u.EXTCALL.args; a != nullptr; a = a->tail)
          if (!pure(a->head)) return false;
        return true;
      }
      default: return false;
    }
  }

  // Whether e reads none of the temporaries the check assigns.
  bool untouched(T_exp e) {
    if (e == nullptr) return true;
    if (--budget < 0) return false;
    switch (e->kind) {
      case T_BINOP: return untouched(e->u.BINOP.left) && untouched(e->u.BINOP.right);
      case T_MEM: return untouched(e->u.MEM);
      case T_CAST: return untouched(e->u.CAST);
      case T_TEMP:
        for (Temp_temp t : assigned)
          if (t == e->u.TEMP) return false;
        return true;
      default: return true;
    }
  }
};

// Whether statement s may run after expression e without changing its value.
// Besides the general rule (e is a constant or a name), a run-time check
// commutes with an expression that does not read what it assigns: it
// assigns only temporaries, writes no memory, and either goes on or stops
// the program. Unchecked programs have no such statements, so their
// translation is the general rule's.
bool commute(T_stm s, T_exp e) {
  if (s == nullptr || isNop(s)) return true;
  if (e == nullptr) return true;
  if (e->kind == T_NAME || e->kind == T_CONST) return true;
  CheckWalk walk;
  return walk.check(s) && walk.sawCheck && walk.untouched(e);
}

T_stm doStm(T_stm s);
StmExp doExp(T_exp e);

// Whether e is a call of a method or of an external routine.
bool isCall(T_exp e) { return e != nullptr && (e->kind == T_CALL || e->kind == T_EXTCALL); }

// Appends the slots of a call's arguments (and, for a CALL, first its
// function-address expression) to slots.
void callSlots(T_exp call, std::vector<T_exp *> &slots) {
  T_expList args;
  if (call->kind == T_CALL) {
    slots.push_back(&call->u.CALL.obj);
    args = call->u.CALL.args;
  } else {
    args = call->u.EXTCALL.args;
  }
  for (; args != nullptr; args = args->tail) slots.push_back(&args->head);
}

// Pulls all side effects out of the slots, in slot order, and leaves each slot
// holding an expression without side effects; returns the statement that
// performs those effects. Slot i is lifted and processed before slot i + 1;
// the temporaries that save values across later effects are made afterwards,
// from the last slot back to the first.
T_stm reorder(const std::vector<T_exp *> &slots) {
  size_t n = slots.size();
  if (n == 0) return nop();
  std::vector<StmExp> parts(n);
  for (size_t i = 0; i < n; i++) {
    T_exp *slot = slots[i];
    while (isCall(*slot)) {
      Temp_temp t = Temp_newtemp((*slot)->type);
      *slot = T_Eseq(T_Move(T_Temp(t), *slot), T_Temp(t));
    }
    parts[i] = doExp(*slot);
  }
  T_stm r = nop();
  for (size_t i = n; i-- > 0;) {
    T_exp e = parts[i].e;
    if (commute(r, e)) {
      *slots[i] = e;
      r = seq(parts[i].s, r);
    } else {
      Temp_temp t = Temp_newtemp(e->type);
      *slots[i] = T_Temp(t);
      r = seq(parts[i].s, seq(T_Move(T_Temp(t), e), r));
    }
  }
  return r;
}

// reorder of a single slot.
T_stm reorderOne(T_exp *slot) { return reorder(std::vector<T_exp *>{slot}); }

// Processes an expression: the statement of its side effects and the
// expression that then gives its value.
StmExp doExp(T_exp e) {
  if (e == nullptr) return {nop(), e};
  switch (e->kind) {
    case T_BINOP:
      return {reorder({&e->u.BINOP.left, &e->u.BINOP.right}), e};
    case T_MEM:
      return {reorderOne(&e->u.MEM), e};
    case T_CAST:
      return {reorderOne(&e->u.CAST), e};
    case T_ESEQ: {
      StmExp x = doExp(e->u.ESEQ.exp);
      T_stm s = doStm(e->u.ESEQ.stm);
      return {seq(s, x.s), x.e};
    }
    case T_CALL:
    case T_EXTCALL: {
      Temp_temp t = Temp_newtemp(e->type);
      std::vector<T_exp *> slots;
      callSlots(e, slots);
      T_stm r = reorder(slots);
      return {seq(r, T_Move(T_Temp(t), e)), T_Temp(t)};
    }
    default:
      return {nop(), e};
  }
}

// Processes a statement: the same effects, with every SEQ and ESEQ inside it
// joined into SEQs of canonical statements (absent when nothing remains).
T_stm doStm(T_stm s) {
  if (s == nullptr) return nullptr;
  switch (s->kind) {
    case T_SEQ: {
      T_stm r = doStm(s->u.SEQ.right);
      T_stm l = doStm(s->u.SEQ.left);
      if (l == nullptr) return r;
      if (r == nullptr) return l;
      return seq(l, r);
    }
    case T_CJUMP:
      return seq(reorder({&s->u.CJUMP.left, &s->u.CJUMP.right}), s);
    case T_MOVE: {
      T_exp dst = s->u.MOVE.dst;
      if (dst != nullptr && dst->kind == T_TEMP) {
        if (isCall(s->u.MOVE.src)) {
          std::vector<T_exp *> slots;
          callSlots(s->u.MOVE.src, slots);
          return seq(reorder(slots), s);
        }
        return seq(reorderOne(&s->u.MOVE.src), s);
      }
      if (dst != nullptr && dst->kind == T_MEM)
        return seq(reorder({&dst->u.MEM, &s->u.MOVE.src}), s);
      if (dst != nullptr && dst->kind == T_ESEQ) {
        T_stm first = dst->u.ESEQ.stm;
        s->u.MOVE.dst = dst->u.ESEQ.exp;
        return doStm(T_Seq(first, s));
      }
      return doStm(T_Exp(dst));
    }
    case T_EXP: {
      if (isCall(s->u.EXP)) {
        std::vector<T_exp *> slots;
        callSlots(s->u.EXP, slots);
        return seq(reorder(slots), s);
      }
      return seq(reorderOne(&s->u.EXP), s);
    }
    case T_RETURN:
      return seq(reorderOne(&s->u.RETURN), s);
    default:  // LABEL, JUMP and unknown kinds stay as they are
      return s;
  }
}

// Builds a statement list front to back.
struct ListBuilder {
  T_stmList first = nullptr;
  T_stmList last = nullptr;
  // Appends one statement.
  void add(T_stm s) {
    T_stmList cell = T_StmList(s, nullptr);
    if (last == nullptr) first = cell;
    else last->tail = cell;
    last = cell;
  }
};

// Whether s ends a basic block.
bool endsBlock(T_stm s) {
  return s->kind == T_JUMP || s->kind == T_CJUMP || s->kind == T_RETURN;
}

}  // namespace

// Makes one cell of a block list: the statements of one block in front of the rest.
C_stmListList C_StmListList(T_stmList head, C_stmListList tail) {
  C_stmListList cell = U_new<C_stmListList_>();
  cell->head = head;
  cell->tail = tail;
  return cell;
}

// Flattens a body, in place, into a list free of SEQ and ESEQ in which every call stands alone.
T_stmList C_linearize(T_stm stm) {
  // A new function begins: the conditional jumps of earlier ones are done
  // with (and their records may be given back and reused).
  g_unorderedCjumps.clear();
  T_stm s = doStm(stm);
  // Flatten the SEQ tree left to right with an explicit stack.
  ListBuilder out;
  std::vector<T_stm> pending;
  if (s != nullptr) pending.push_back(s);
  while (!pending.empty()) {
    T_stm cur = pending.back();
    pending.pop_back();
    if (cur == nullptr) continue;
    if (cur->kind == T_SEQ) {
      pending.push_back(cur->u.SEQ.right);
      pending.push_back(cur->u.SEQ.left);
    } else {
      out.add(cur);
    }
  }
  return out.first;
}

// Cuts a linear list into blocks, each opened by a label and ended by a jump, cjump or return.
C_block C_basicBlocks(T_stmList stmList) {
  C_block result;
  result.label = Temp_newlabel_prefix('C');
  result.stmLists = nullptr;
  C_stmListList lastBlock = nullptr;
  T_stmList p = stmList;
  while (p != nullptr && p->head == nullptr) p = p->tail;
  while (p != nullptr) {
    ListBuilder block;
    if (p->head->kind == T_LABEL) {
      block.add(p->head);
      p = p->tail;
    } else {
      block.add(T_Label(Temp_newlabel_prefix('C')));
    }
    while (true) {
      while (p != nullptr && p->head == nullptr) p = p->tail;
      if (p == nullptr) {
        block.add(T_Jump(result.label));
        break;
      }
      T_stm s = p->head;
      if (s->kind == T_LABEL) {
        block.add(T_Jump(s->u.LABEL));
        break;
      }
      block.add(s);
      p = p->tail;
      if (endsBlock(s)) break;
    }
    C_stmListList cell = C_StmListList(block.first, nullptr);
    if (lastBlock == nullptr) result.stmLists = cell;
    else lastBlock->tail = cell;
    lastBlock = cell;
    while (p != nullptr && p->head == nullptr) p = p->tail;
  }
  return result;
}

// Orders blocks into traces, a cjump followed by its false branch; ends with done, RETURN(-1).
T_stmList C_traceSchedule(C_block b) {
  struct Block {
    T_stmList stms;
    bool scheduled;
  };
  std::vector<Block> blocks;
  // Each label names the latest block it heads, as a label-to-block table
  // with shadowing would.
  std::unordered_map<Temp_label, size_t> byLabel;
  for (C_stmListList l = b.stmLists; l != nullptr; l = l->tail) {
    if (l->head == nullptr) continue;
    T_stm first = l->head->head;
    if (first != nullptr && first->kind == T_LABEL) byLabel[first->u.LABEL] = blocks.size();
    blocks.push_back({l->head, false});
  }
  // The unscheduled block that a label heads, or -1.
  auto unscheduled = [&](Temp_label label) -> long {
    auto it = byLabel.find(label);
    if (it == byLabel.end() || blocks[it->second].scheduled) return -1;
    return static_cast<long>(it->second);
  };

  ListBuilder out;
  size_t next = 0;
  while (true) {
    while (next < blocks.size() && blocks[next].scheduled) next++;
    if (next == blocks.size()) break;
    size_t cur = next;
    while (true) {
      blocks[cur].scheduled = true;
      T_stmList cell = blocks[cur].stms;
      while (cell->tail != nullptr) {
        out.add(cell->head);
        cell = cell->tail;
      }
      T_stm last = cell->head;
      long follow = -1;
      if (last != nullptr && last->kind == T_JUMP) {
        follow = unscheduled(last->u.JUMP);
        if (follow < 0) out.add(last);
      } else if (last != nullptr && last->kind == T_CJUMP) {
        long f = unscheduled(last->u.CJUMP.f);
        long t = unscheduled(last->u.CJUMP.t);
        if (f >= 0) {
          out.add(last);
          follow = f;
        } else if (t >= 0) {
          T_stm negated = T_Cjump(T_notRel(last->u.CJUMP.op), last->u.CJUMP.left,
                                  last->u.CJUMP.right, last->u.CJUMP.f, last->u.CJUMP.t);
          if (!C_isUnorderedCjump(last)) g_unorderedCjumps.insert(negated);
          out.add(negated);
          follow = t;
        } else {
          Temp_label fresh = Temp_newlabel_prefix('C');
          out.add(T_Cjump(last->u.CJUMP.op, last->u.CJUMP.left, last->u.CJUMP.right,
                          last->u.CJUMP.t, fresh));
          out.add(T_Label(fresh));
          out.add(T_Jump(last->u.CJUMP.f));
        }
      } else if (last != nullptr) {
        out.add(last);
      }
      if (follow < 0) break;
      cur = static_cast<size_t>(follow);
    }
  }
  out.add(T_Label(b.label));
  out.add(T_Return(T_IntConst(-1)));
  return out.first;
}

// Whether the float comparison of s also holds on NaN.
bool C_isUnorderedCjump(T_stm s) { return g_unorderedCjumps.count(s) != 0; }
