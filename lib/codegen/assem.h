// Instruction records: a text template with placeholders for defined and
// used temporaries and jump labels.
#pragma once

#include <cstdio>
#include <string>

#include "support/temp.h"

class U_Text;

typedef struct AS_targets_ *AS_targets;
struct AS_targets_ {
  Temp_labelList labels;
};

typedef struct AS_instr_ *AS_instr;
typedef struct AS_instrList_ *AS_instrList;
typedef struct AS_proc_ *AS_proc;

enum AS_kind : int32_t { I_OPER = 0, I_LABEL = 1, I_MOVE = 2 };

struct AS_instr_ {
  AS_kind kind;
  union {
    struct { char *assem; Temp_tempList dst, src; AS_targets jumps; } OPER;
    struct { char *assem; Temp_label label; } LABEL;
    struct { char *assem; Temp_tempList dst, src; } MOVE;
  } u;
};

struct AS_instrList_ {
  AS_instr head;
  AS_instrList tail;
};

struct AS_proc_ {
  char *prolog;
  AS_instrList body;
  char *epilog;
};

AS_targets AS_Targets(Temp_labelList labels);
AS_instr AS_Oper(char *assem, Temp_tempList dst, Temp_tempList src, AS_targets jumps);
AS_instr AS_Label(char *assem, Temp_label label);
AS_instr AS_Move(char *assem, Temp_tempList dst, Temp_tempList src);
AS_instrList AS_InstrList(AS_instr head, AS_instrList tail);
AS_proc AS_Proc(char *prolog, AS_instrList body, char *epilog);

// Appends b to a in place; returns a, or b when a is empty.
AS_instrList AS_splice(AS_instrList a, AS_instrList b);

// The template of an Oper, Move or Label.
char *AS_assemOf(AS_instr i);
// The src and dst lists of an Oper or Move (null for a Label).
Temp_tempList AS_srcOf(AS_instr i);
Temp_tempList AS_dstOf(AS_instr i);

// The instruction's text with its placeholders replaced (no line end).
std::string AS_formatText(AS_instr instr, Temp_map map);
// Appends the same text to out.
void AS_appendText(std::string &out, AS_instr instr, Temp_map map);
// Writes the formatted instruction and "\n".
void AS_print(FILE *out, AS_instr instr, Temp_map map);
// Writes each instruction and "\n", then one more "\n".
void AS_printInstrList(FILE *out, AS_instrList list, Temp_map map);
// The same two appending to a text buffer (support/textout.h).
void AS_print(U_Text &out, AS_instr instr, Temp_map map);
void AS_printInstrList(U_Text &out, AS_instrList list, Temp_map map);
// The formatted template followed by "; d: ..." and "s: ..." operand lists.
std::string AS_format(const char *assem, Temp_tempList dst, Temp_tempList src,
                      AS_targets jumps, Temp_map map);
