// The instruction XML writer. Lists are written as nested elements, one level
// per list cell; the nesting is built in a loop, so long lists need no deep
// recursion.
#include "codegen/print_ins.h"

#include <cstdio>

namespace {

// Appends a fixed text piece.
template <size_t N> void put(U_Text &out, const char (&text)[N]) { out.lit(text); }

// Writes the printed name of a temporary: its name in the map, or its
// decimal number when the map does not know it.
void putTempName(U_Text &out, Temp_temp t, Temp_map map) {
  if (char *name = Temp_look(map, t))
    out.str(name);
  else
    out.dec(static_cast<int>(t->num));
}

// Writes the nested templist element of a non-empty temporary list.
void putTempList(U_Text &out, Temp_tempList list, Temp_map map) {
  long depth = 0;
  for (Temp_tempList l = list; l != nullptr; l = l->tail, depth++) {
    put(out, "<templist><temp><name>");
    putTempName(out, l->head, map);
    if (l->head->type == T_float)
      put(out, "</name><type>T_float</type></temp>");
    else
      put(out, "</name><type>T_int</type></temp>");
  }
  for (long i = 0; i < depth; i++) put(out, "</templist>");
}

// A label's text ("" for an absent label).
const char *labelText(Temp_label label) {
  return label != nullptr ? Temp_labelstring(label) : "";
}

// Writes the nested labellist element of a non-empty label list.
void putLabelList(U_Text &out, Temp_labelList list) {
  long depth = 0;
  for (Temp_labelList l = list; l != nullptr; l = l->tail, depth++) {
    put(out, "<labellist><label>");
    out.str(labelText(l->head));
    put(out, "</label>");
  }
  for (long i = 0; i < depth; i++) put(out, "</labellist>");
}

// Writes the template, dst, src and (when jumps is given) jumps parts of an
// Oper or a Move element.
void putOperands(U_Text &out, const char *assem, Temp_tempList dst, Temp_tempList src,
                 AS_targets jumps, Temp_map map) {
  put(out, "\n<assem>");
  out.str(assem);
  put(out, "</assem>\n");
  if (dst != nullptr) {
    put(out, "    <dst>");
    putTempList(out, dst, map);
    put(out, "</dst>\n");
  }
  if (src != nullptr) {
    put(out, "    <src>");
    putTempList(out, src, map);
    put(out, "</src>\n");
  }
  if (jumps != nullptr) {
    put(out, "    <jumps>");
    if (jumps->labels != nullptr) putLabelList(out, jumps->labels);
    put(out, "</jumps>");
  }
}

// Writes the element of one instruction (nothing for an unknown kind).
void putInstr(U_Text &out, AS_instr i, Temp_map map) {
  switch (i->kind) {
    case I_LABEL:
      put(out, "<label>\n<assem>");
      out.str(i->u.LABEL.assem);
      put(out, "</assem>\n<temp_label>");
      out.str(labelText(i->u.LABEL.label));
      put(out, "</temp_label></label>");
      return;
    case I_MOVE:
      put(out, "<move>");
      putOperands(out, i->u.MOVE.assem, i->u.MOVE.dst, i->u.MOVE.src, nullptr, map);
      put(out, "</move>");
      return;
    case I_OPER:
      put(out, "<oper>");
      putOperands(out, i->u.OPER.assem, i->u.OPER.dst, i->u.OPER.src, i->u.OPER.jumps, map);
      put(out, "</oper>");
      return;
  }
}

}  // namespace

// Appends every instruction as its element and a line end.
void AS_print_xml(U_Text &out, AS_instrList instrs, Temp_map map) {
  for (AS_instrList l = instrs; l != nullptr; l = l->tail) {
    putInstr(out, l->head, map);
    out.ch('\n');
  }
}

// Writes the same elements to a stream, in large pieces.
void AS_print_xml(FILE *out, AS_instrList instrs, Temp_map map) {
  U_Text text(out);
  AS_print_xml(text, instrs, map);
}
