// Small helpers shared by the two writers of the syntax tree (the XML
// document and the source listing). Both collect their text in a U_Text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "front/bremast.h"
#include "support/textout.h"

namespace print_common {

// Appends a fixed piece of text (never used as a format); its length is
// known when it is compiled.
template <size_t N> inline void put(U_Text &out, const char (&text)[N]) { out.lit(text); }

// Appends a piece of text whose length is found as it is appended.
inline void putText(U_Text &out, const char *text) { out.str(text); }

// Appends a name from the tree; a missing name appends nothing.
inline void putName(U_Text &out, const char *name) { out.str(name); }

// Appends msg instead of the construct when s is not of the wanted kind.
inline bool wrongStm(U_Text &out, A_stm s, A_stmKind want, const char *msg) {
  if (s->kind == want) return false;
  putText(out, msg);
  return true;
}

// Appends msg instead of the construct when e is not of the wanted kind.
inline bool wrongExp(U_Text &out, A_exp e, A_expKind want, const char *msg) {
  if (e->kind == want) return false;
  putText(out, msg);
  return true;
}

// Appends a type's text: int, float, class and its name, int[] or float[].
inline void putType(U_Text &out, A_type t) {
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

// Appends a number constant's value: "%d" when it survives truncation to a
// 32-bit int and back exactly, otherwise "%f". Truncation is only defined
// inside the int range; anything outside it (and not-a-number) cannot come
// back exactly.
inline void putNumber(U_Text &out, float v) {
  if (v >= -2147483648.0f && v < 2147483648.0f) {
    int32_t i = static_cast<int32_t>(v);
    if (static_cast<float>(i) == v) {
      out.dec(i);
      return;
    }
  }
  out.fixed6(static_cast<double>(v));
}

// Hands one construct's text to a stream: the FILE entry points of the
// writers collect it in a U_Text and write it in one piece.
template <typename Node> void onStream(FILE *stream, void (*write)(U_Text &, Node), Node node) {
  U_Text text(stream);
  write(text, node);
}

}  // namespace print_common
