// Instruction records and the formatting of their templates.
#include "codegen/assem.h"

#include <cstring>

#include "support/textout.h"
#include "support/util.h"

// A jump-target record.
AS_targets AS_Targets(Temp_labelList labels) {
  AS_targets t = U_new<AS_targets_>();
  t->labels = labels;
  return t;
}

// An ordinary instruction with its defined and used temporaries and targets.
AS_instr AS_Oper(char *assem, Temp_tempList dst, Temp_tempList src, AS_targets jumps) {
  AS_instr i = U_new<AS_instr_>();
  i->kind = I_OPER;
  i->u.OPER.assem = assem;
  i->u.OPER.dst = dst;
  i->u.OPER.src = src;
  i->u.OPER.jumps = jumps;
  return i;
}

// An instruction that defines label.
AS_instr AS_Label(char *assem, Temp_label label) {
  AS_instr i = U_new<AS_instr_>();
  i->kind = I_LABEL;
  i->u.LABEL.assem = assem;
  i->u.LABEL.label = label;
  return i;
}

// A move instruction.
AS_instr AS_Move(char *assem, Temp_tempList dst, Temp_tempList src) {
  AS_instr i = U_new<AS_instr_>();
  i->kind = I_MOVE;
  i->u.MOVE.assem = assem;
  i->u.MOVE.dst = dst;
  i->u.MOVE.src = src;
  return i;
}

// One instruction list cell.
AS_instrList AS_InstrList(AS_instr head, AS_instrList tail) {
  AS_instrList l = U_new<AS_instrList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// A procedure: prolog, body and epilog.
AS_proc AS_Proc(char *prolog, AS_instrList body, char *epilog) {
  AS_proc p = U_new<AS_proc_>();
  p->prolog = prolog;
  p->body = body;
  p->epilog = epilog;
  return p;
}

// The template of an Oper, Move or Label.
char *AS_assemOf(AS_instr i) {
  switch (i->kind) {
    case I_OPER: return i->u.OPER.assem;
    case I_MOVE: return i->u.MOVE.assem;
    case I_LABEL: return i->u.LABEL.assem;
  }
  return nullptr;
}

// The src list of an Oper or Move.
Temp_tempList AS_srcOf(AS_instr i) {
  if (i->kind == I_OPER) return i->u.OPER.src;
  if (i->kind == I_MOVE) return i->u.MOVE.src;
  return nullptr;
}

// The dst list of an Oper or Move.
Temp_tempList AS_dstOf(AS_instr i) {
  if (i->kind == I_OPER) return i->u.OPER.dst;
  if (i->kind == I_MOVE) return i->u.MOVE.dst;
  return nullptr;
}

// Appends b to a in place; returns a, or b when a is empty.
AS_instrList AS_splice(AS_instrList a, AS_instrList b) {
  if (a == nullptr) return b;
  AS_instrList last = a;
  while (last->tail) last = last->tail;
  last->tail = b;
  return a;
}

namespace {

// The k-th temporary of list, or null when the list is shorter.
Temp_temp nthTemp(Temp_tempList list, long k) {
  for (; list && k > 0; k--) list = list->tail;
  return list ? list->head : nullptr;
}

// The k-th label of the targets, or null when there is none.
Temp_label nthLabel(AS_targets jumps, long k) {
  Temp_labelList list = jumps ? jumps->labels : nullptr;
  for (; list && k > 0; k--) list = list->tail;
  return list ? list->head : nullptr;
}

// The two kinds of text an instruction is formatted into: a string, and a
// text buffer on its way to a stream.
void append(std::string &out, const char *s, size_t n) { out.append(s, n); }
void append(U_Text &out, const char *s, size_t n) { out.put(s, n); }

// Appends a NUL-terminated string.
template <typename Out> void appendString(Out &out, const char *s) { append(out, s, strlen(s)); }

// Appends "r" and the temporary's name in map.
template <typename Out> void appendTemp(Out &out, Temp_temp t, Temp_map map) {
  append(out, "r", 1);
  if (const char *name = Temp_look(map, t)) appendString(out, name);
}

// Appends the template with its placeholders replaced. An index is every
// decimal digit after the letter; a placeholder whose index is missing or
// beyond its list, and a backquote ending the template, produce nothing.
template <typename Out>
void formatTemplate(Out &out, const char *assem, Temp_tempList dst, Temp_tempList src,
                    AS_targets jumps, Temp_map map) {
  if (assem == nullptr) return;
  const char *p = assem;
  while (true) {
    // The text up to the next backquote goes over in one piece.
    const char *tick = strchr(p, '`');
    if (tick == nullptr) {
      appendString(out, p);
      return;
    }
    append(out, p, static_cast<size_t>(tick - p));
    p = tick;
    char letter = p[1];
    if (letter == '\0') return;
    p += 2;
    if (letter == '`') {
      append(out, "`", 1);
      continue;
    }
    if (letter != 'd' && letter != 's' && letter != 'j') continue;
    long k = -1;
    for (; *p >= '0' && *p <= '9'; p++) {
      long digit = *p - '0';
      k = k < 0 ? digit : (k > 100000000 ? k : k * 10 + digit);
    }
    if (k < 0) continue;
    if (letter == 'j') {
      if (Temp_label l = nthLabel(jumps, k)) appendString(out, Temp_labelstring(l));
    } else if (Temp_temp t = nthTemp(letter == 'd' ? dst : src, k)) {
      appendTemp(out, t, map);
    }
  }
}

// Appends an instruction's text with its placeholders replaced (no line end).
template <typename Out> void formatInstr(Out &out, AS_instr instr, Temp_map map) {
  switch (instr->kind) {
    case I_OPER:
      formatTemplate(out, instr->u.OPER.assem, instr->u.OPER.dst, instr->u.OPER.src, instr->u.OPER.jumps, map);
      return;
    case I_LABEL:
      formatTemplate(out, instr->u.LABEL.assem, nullptr, nullptr, nullptr, map);
      return;
    case I_MOVE:
      formatTemplate(out, instr->u.MOVE.assem, instr->u.MOVE.dst, instr->u.MOVE.src, nullptr, map);
      return;
  }
}

}  // namespace

// Appends the instruction's text with its placeholders replaced (no line end).
void AS_appendText(std::string &out, AS_instr instr, Temp_map map) { formatInstr(out, instr, map); }

// The instruction's text with its placeholders replaced (no line end).
std::string AS_formatText(AS_instr instr, Temp_map map) {
  std::string out;
  formatInstr(out, instr, map);
  return out;
}

// Appends the formatted instruction and "\n" to a text buffer.
void AS_print(U_Text &out, AS_instr instr, Temp_map map) {
  formatInstr(out, instr, map);
  out.ch('\n');
}

// Writes the formatted instruction and "\n".
void AS_print(FILE *out, AS_instr instr, Temp_map map) {
  U_Text text(out);
  AS_print(text, instr, map);
}

// Appends each instruction and "\n", then one more "\n", to a text buffer.
void AS_printInstrList(U_Text &out, AS_instrList list, Temp_map map) {
  for (; list; list = list->tail) AS_print(out, list->head, map);
  out.ch('\n');
}

// Writes each instruction and "\n", then one more "\n", in large pieces.
void AS_printInstrList(FILE *out, AS_instrList list, Temp_map map) {
  U_Text text(out);
  AS_printInstrList(text, list, map);
}

// The formatted template followed by "; d: ..." and "s: ..." operand lists.
std::string AS_format(const char *assem, Temp_tempList dst, Temp_tempList src, AS_targets jumps,
                      Temp_map map) {
  std::string out;
  formatTemplate(out, assem, dst, src, jumps, map);
  out += "; d: ";
  for (Temp_tempList l = dst; l; l = l->tail) {
    appendTemp(out, l->head, map);
    out += l->tail ? ", " : "; ";
  }
  out += "s: ";
  for (Temp_tempList l = src; l; l = l->tail) {
    appendTemp(out, l->head, map);
    if (l->tail) out += ", ";
  }
  return out;
}
