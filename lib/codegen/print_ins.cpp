// The instruction XML writer. Lists are written as nested elements, one level
// per list cell; the nesting is built in a loop, so long lists need no deep
// recursion.
#include "codegen/print_ins.h"

#include <string>

namespace {

// The printed name of a temporary: its name in the map, or its decimal number
// when the map does not know it.
std::string tempName(Temp_temp t, Temp_map map) {
  char *name = Temp_look(map, t);
  return name != nullptr ? std::string(name) : std::to_string(t->num);
}

// The nested templist element of a non-empty temporary list.
std::string tempListXml(Temp_tempList list, Temp_map map) {
  std::string text;
  int depth = 0;
  for (Temp_tempList l = list; l != nullptr; l = l->tail, depth++) {
    text += "<templist><temp><name>" + tempName(l->head, map) + "</name><type>" +
            (l->head->type == T_float ? "T_float" : "T_int") + "</type></temp>";
  }
  for (int i = 0; i < depth; i++) text += "</templist>";
  return text;
}

// A label's text ("" for an absent label).
const char *labelText(Temp_label label) {
  return label != nullptr ? Temp_labelstring(label) : "";
}

// The nested labellist element of a non-empty label list.
std::string labelListXml(Temp_labelList list) {
  std::string text;
  int depth = 0;
  for (Temp_labelList l = list; l != nullptr; l = l->tail, depth++)
    text += std::string("<labellist><label>") + labelText(l->head) + "</label>";
  for (int i = 0; i < depth; i++) text += "</labellist>";
  return text;
}

// The template, dst, src and (when jumps is given) jumps parts of an Oper or
// a Move element.
std::string operandsXml(const char *assem, Temp_tempList dst, Temp_tempList src,
                        AS_targets jumps, Temp_map map) {
  std::string text = std::string("\n<assem>") + (assem != nullptr ? assem : "") + "</assem>\n";
  if (dst != nullptr) text += "    <dst>" + tempListXml(dst, map) + "</dst>\n";
  if (src != nullptr) text += "    <src>" + tempListXml(src, map) + "</src>\n";
  if (jumps != nullptr) {
    text += "    <jumps>";
    if (jumps->labels != nullptr) text += labelListXml(jumps->labels);
    text += "</jumps>";
  }
  return text;
}

// The element text of one instruction (empty for an unknown kind).
std::string instrXml(AS_instr i, Temp_map map) {
  switch (i->kind) {
    case I_LABEL:
      return std::string("<label>\n<assem>") + (i->u.LABEL.assem != nullptr ? i->u.LABEL.assem : "") +
             "</assem>\n<temp_label>" + labelText(i->u.LABEL.label) +
             "</temp_label></label>";
    case I_MOVE:
      return "<move>" + operandsXml(i->u.MOVE.assem, i->u.MOVE.dst, i->u.MOVE.src, nullptr, map) +
             "</move>";
    case I_OPER:
      return "<oper>" +
             operandsXml(i->u.OPER.assem, i->u.OPER.dst, i->u.OPER.src, i->u.OPER.jumps, map) +
             "</oper>";
  }
  return "";
}

}  // namespace

// Writes every instruction as its element text and a line end.
void AS_print_xml(FILE *out, AS_instrList instrs, Temp_map map) {
  for (AS_instrList l = instrs; l != nullptr; l = l->tail) {
    std::string text = instrXml(l->head, map);
    fputs(text.c_str(), out);
    fputc('\n', out);
  }
}
