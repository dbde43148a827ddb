// Small helpers shared by the two writers of the syntax tree (the XML
// document and the source listing).
#pragma once

#include <cstddef>
#include <cstdio>

#include "front/bremast.h"

namespace print_common {

// The writers run on one thread, so they write without taking the stream's
// lock for every piece.

// Writes a fixed piece of text (never used as a format); its length is
// known when it is compiled.
template <size_t N> inline void put(FILE *out, const char (&text)[N]) {
  fwrite_unlocked(text, 1, N - 1, out);
}

// Writes a piece of text whose length is found as it is written.
inline void putText(FILE *out, const char *text) { fputs_unlocked(text, out); }

// Writes a name from the tree; a missing name writes nothing.
inline void putName(FILE *out, const char *name) {
  if (name) fputs_unlocked(name, out);
}

// Writes msg instead of the construct when s is not of the wanted kind.
inline bool wrongStm(FILE *out, A_stm s, A_stmKind want, const char *msg) {
  if (s->kind == want) return false;
  putText(out, msg);
  return true;
}

// Writes msg instead of the construct when e is not of the wanted kind.
inline bool wrongExp(FILE *out, A_exp e, A_expKind want, const char *msg) {
  if (e->kind == want) return false;
  putText(out, msg);
  return true;
}

// Writes a type's text: int, float, class and its name, int[] or float[].
inline void putType(FILE *out, A_type t) {
  if (!t) return;
  switch (t->kind) {
    case A_intType: put(out, "int"); break;
    case A_floatType: put(out, "float"); break;
    case A_idType:
      put(out, "class ");
      putName(out, t->className);
      break;
    case A_intArrType: put(out, "int[]"); break;
    case A_floatArrType: put(out, "float[]"); break;
    default: put(out, "Unknown data type! "); break;
  }
}

}  // namespace print_common
