// Writers of VexaIR+ trees as text: the XML form that the IR reader takes
// back, and the parenthesised form that spells a tree as constructor calls.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "ir/vexairp.h"
#include "support/textout.h"

// Selects the form of every later call: 0 parenthesised, 1 XML.
void printIRP_set(int form);
// Writes a list of function declarations.
void printIRP_FuncDeclList(FILE *out, T_funcDeclList list);
// Writes one function declaration.
void printIRP_FuncDecl(FILE *out, T_funcDecl fd);
// Writes a statement list at the given depth.
void printIRP_StmList(FILE *out, T_stmList list, int depth);

// The same three writers appending to a text buffer; the stream forms above
// collect their text in one and hand it over in large pieces.
void printIRP_FuncDeclList(U_Text &out, T_funcDeclList list);
void printIRP_FuncDecl(U_Text &out, T_funcDecl fd);
void printIRP_StmList(U_Text &out, T_stmList list, int depth);

// Functions of a list made into text apart from the list, in the form
// selected on the thread that makes them: each one's cell as a list writer
// writes it after a function before it.
struct IRP_cells {
  std::string text;
  long count = 0;
};
// The cells of the functions of funcs (null ones are left out).
IRP_cells IRP_makeCells(T_funcDeclList funcs);

// Writes a function list to a stream one function at a time: the bytes of
// printIRP_FuncDeclList for the list of the functions added, in the form
// selected when the writer is made.
class IRP_FuncListWriter {
 public:
  explicit IRP_FuncListWriter(FILE *out);
  // Large cells go to write(data, size) once the text before them is in the
  // stream, instead of through the writer's buffer and the stream's.
  void writeLargeWith(std::function<void(const char *data, size_t size)> write) { large_ = std::move(write); }
  // Writes the next function of the list (a null one is left out).
  void add(T_funcDecl fd);
  // Writes the next functions of the list, made apart by cells.
  void add(const IRP_cells &cells);
  // Writes the end of the list and hands the text to the stream.
  void finish();

 private:
  U_Text text_;
  bool xml_;
  long count_ = 0;
  std::function<void(const char *, size_t)> large_;
};

// The printed name of a relational operator ("T_eq" ... "T_ge"); shared with
// the IR reader and the tree listing. Null for a value outside the table.
const char *printIRP_relOpName(T_relOp op);
// The printed name of a binary operator ("T_plus" ... "T_or"), or null.
const char *printIRP_binOpName(T_binOp op);
// "T_int" for T_int, "T_float" for any other value.
const char *printIRP_typeName(T_type type);
