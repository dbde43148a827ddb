// A compact one-line spelling of IR trees for assertions in the semantic
// analysis tests: TEMP100, L3, CONST8, f2.5 (float constant), CAST_f(...).
#pragma once

#include <cstdio>
#include <string>

#include "ir/vexairp.h"

namespace tree_text {

// Declared ahead because the two overloads call each other: an ESEQ holds a statement, and
// statements hold expressions.
inline std::string show(T_exp e);
inline std::string show(T_stm s);

// Operator and type spellings.
inline const char *binName(T_binOp op) {
  // Indexed by the operator's enum value, so the entries must stay in the order of T_binOp.
  // relName depends on T_relOp in the same way.
  static const char *n[] = {"+", "-", "*", "/", "and", "or"};
  return n[op];
}
inline const char *relName(T_relOp op) {
  static const char *n[] = {"==", "!=", "<", ">", "<=", ">="};
  return n[op];
}
// A null label is a jump exit that has not been patched yet; it prints as "_" so that tests can
// check open conditions.
inline std::string label(Temp_label l) { return l ? S_name(l) : "_"; }

// One expression.
inline std::string show(T_exp e) {
  if (!e) return "null";
  switch (e->kind) {
    case T_BINOP:
      return std::string("BINOP") + (e->type == T_float ? "_f" : "") + "(" + binName(e->u.BINOP.op) + "," +
             show(e->u.BINOP.left) + "," + show(e->u.BINOP.right) + ")";
    case T_MEM: return std::string("MEM") + (e->type == T_float ? "_f" : "") + "(" + show(e->u.MEM) + ")";
    // Only the number is printed, so an int and a float temporary look alike here; a test that
    // cares must check the type itself.
    case T_TEMP: return "TEMP" + std::to_string(e->u.TEMP->num);
    case T_ESEQ: return "ESEQ(" + show(e->u.ESEQ.stm) + "," + show(e->u.ESEQ.exp) + ")";
    case T_NAME: return "NAME(" + label(e->u.NAME) + ")";
    case T_CONST:
      // The node's type tells which union member is valid. With %g a float 2.5 prints as "f2.5"
      // and 2.0 as "f2".
      if (e->type == T_int) return "CONST" + std::to_string(e->u.CONST);
      else {
        char buf[64];
        snprintf(buf, sizeof buf, "f%g", e->u.FCONST);
        return buf;
      }
    case T_CALL: {
      // The obj field is printed first, ahead of the arguments. In method calls it holds the
      // function address, and the receiver follows as the first argument.
      std::string s = std::string("CALL(") + e->u.CALL.id + "," + show(e->u.CALL.obj);
      for (T_expList l = e->u.CALL.args; l; l = l->tail) s += "," + show(l->head);
      return s + ")";
    }
    case T_EXTCALL: {
      std::string s = std::string("EXTCALL(") + e->u.EXTCALL.id;
      for (T_expList l = e->u.EXTCALL.args; l; l = l->tail) s += "," + show(l->head);
      return s + ")";
    }
    case T_CAST: return std::string("CAST_") + (e->type == T_float ? "f(" : "i(") + show(e->u.CAST) + ")";
  }
  return "?";
}

// One statement.
inline std::string show(T_stm s) {
  // An empty body is a null statement, so it gets a spelling instead of being dereferenced.
  if (!s) return "null";
  switch (s->kind) {
    case T_SEQ: return "SEQ(" + show(s->u.SEQ.left) + "," + show(s->u.SEQ.right) + ")";
    case T_LABEL: return "LABEL(" + label(s->u.LABEL) + ")";
    case T_JUMP: return "JUMP(" + label(s->u.JUMP) + ")";
    case T_CJUMP:
      return std::string("CJUMP(") + relName(s->u.CJUMP.op) + "," + show(s->u.CJUMP.left) + "," +
             show(s->u.CJUMP.right) + "," + label(s->u.CJUMP.t) + "," + label(s->u.CJUMP.f) + ")";
    case T_MOVE: return "MOVE(" + show(s->u.MOVE.dst) + "," + show(s->u.MOVE.src) + ")";
    case T_EXP: return "EXP(" + show(s->u.EXP) + ")";
    case T_RETURN: return "RETURN(" + show(s->u.RETURN) + ")";
  }
  return "?";
}

}  // namespace tree_text
