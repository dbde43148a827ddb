// The IR passed from irbuild's work to llvmemit's in memory, in the form
// llvmemit's reader gives it from B.3.irp.
//
// What the trip through the file changes, and how it is replayed here:
// - Every temporary is written as its number and the type its record holds
//   at writing time (not the type of the TEMP node), and read back with
//   Temp_namedtemp once per occurrence, in document order, in a process that
//   starts with no temporaries: only the numbers in the file exist
//   afterwards, the counter stands above the largest of them (100 at
//   least), the label counter at 0. A TEMP takes the type of its new record.
// - Types are recomputed by the constructors: BINOP and ESEQ from their
//   operands, TEMP from the record; a CAST whose operand now has its type
//   disappears, and BINOP and CJUMP convert an int operand beside a float
//   one. A type field other than T_int reads as T_float.
// - A float constant comes back from "%f" (six decimals) through strtod,
//   narrowed to 32 bits; an int constant comes back exactly.
// - Names and label texts lose every character outside letters, digits,
//   space and "$-.[]_"; an empty text is no text, which the reader refuses.
//   A text holding "<" would break the markup: it cannot be passed.
// - An operator outside the tables is written as an empty text (refused).
// - A node that appears in several places is read back as separate nodes.
// - A missing child, a statement or expression of an unknown kind (which
//   the writer writes as nothing) shifts the children the reader finds by
//   place: the reader refuses the element, or drops it where it may.
// The refusals end the run with the reader's message and status. Of all
// this, irbuild's own output shows the new records and counters and the
// shared nodes (an object's temporary, a call's receiver); the rest is
// replayed for any function list all the same.
#include "ir/irp_handoff.h"
#include "ir/xml2irp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ir/print_irp.h"
#include "support/parallel.h"
#include "support/temp.h"
#include "support/util.h"

namespace {

// The status the IR reader ends the run with on a malformed element.
constexpr int kBadElementStatus = 255;
// The status llvmemit ends the run with when the file holds no functions.
constexpr int kNoProgramStatus = -1;

// Ends the run as the reader does on a malformed element: one line on
// standard error.
[[noreturn]] void refuse(const std::string &line) {
  fprintf(U_stderr(), "%s\n", line.c_str());
  U_exit(kBadElementStatus);
}

// The reader's refusal of an element whose text is missing.
[[noreturn]] void missingText(const char *tag) {
  refuse(std::string("Invalid ") + tag + " Element: missing text.");
}

// The reader's refusal of an element without a child at index i.
[[noreturn]] void missingChild(const char *tag, int i) {
  refuse(std::string("Invalid ") + tag + " Element: missing child " + std::to_string(i) + ".");
}

// Ends the run as llvmemit does when the file holds no function list.
[[noreturn]] void noProgram(const char *message) {
  fputs(message, U_stderr());
  U_exit(kNoProgramStatus);
}

// Whether the reader keeps c when it cleans a text.
bool keptChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '$' || c == '-' || c == '.' || c == '[' || c == ']' || c == '_';
}

// What the writer prints for a string: glibc prints a null one as "(null)".
const char *printed(const char *s) { return s ? s : "(null)"; }

// The text the reader takes from an element whose text was written as
// text: text itself when cleaning drops nothing, else a cleaned copy. An
// empty text is no text at all; a "<" would start markup in the file.
const char *readText(const char *text, const char *tag) {
  if (*text == '\0') missingText(tag);
  const char *p = text;
  while (*p && keptChar(*p)) p++;
  if (*p == '\0') return text;
  std::string kept(text, p);
  for (; *p; p++) {
    if (*p == '<') {
      fprintf(U_stderr(), "Error: The text '%s' cannot pass through the VexaIR+ XML file\n", text);
      U_exit(kNoProgramStatus);
    }
    if (keptChar(*p)) kept += *p;
  }
  return String(kept.c_str());
}

// A name as the reader gives it (its own copy when cleaning changed it).
char *readName(const char *name, const char *tag) {
  return const_cast<char *>(readText(printed(name), tag));
}

// The label the reader makes of the text written for l: the same label
// for the same text. A label whose text stays is l itself, unless labels
// are interned anew in this thread's table (a hand-off on a worker, whose
// table is not the one that holds the IR's labels): then every label is,
// so that two labels are still the same exactly when their texts are.
Temp_label readLabel(Temp_label l, const char *tag, bool internAnew) {
  const char *text = l ? Temp_labelstring(l) : "";
  const char *kept = readText(text, tag);
  return kept == text && !internAnew ? l : Temp_namedlabel(kept);
}

// A type as written ("T_int" for T_int, "T_float" for anything else) and read.
T_type readType(T_type t) { return t == T_int ? T_int : T_float; }

// A float constant as "%f" writes it and strtod reads it, narrowed again.
float readFloat(float f) {
  // A whole number in the int range is written exactly.
  if (f > -2147483648.0f && f < 2147483648.0f && static_cast<float>(static_cast<int32_t>(f)) == f)
    return f;
  char text[64];
  snprintf(text, sizeof text, "%f", static_cast<double>(f));
  return static_cast<float>(strtod(text, nullptr));
}

// The temporary the reader makes of one written temporary element.
Temp_temp readTemp(Temp_temp t) {
  // The reader keeps the counter above every number it registers.
  if (t->num == INT32_MAX)
    refuse("Invalid temp Element: number " + std::to_string(t->num) + " out of range.");
  return Temp_namedtemp(t->num, readType(t->type));
}

// Whether the writer writes an element for s.
bool written(T_stm s) { return s && s->kind >= T_SEQ && s->kind <= T_RETURN; }

// Whether the writer writes an element for e.
bool written(T_exp e) { return e && e->kind >= T_BINOP && e->kind <= T_CAST; }

// T_Binop's and T_Cjump's conversion: both operands float when either is.
// Tells whether they are float.
bool floatOperands(T_exp &left, T_exp &right) {
  if (left->type != T_float && right->type != T_float) return false;
  left = T_Cast(left, T_float);
  right = T_Cast(right, T_float);
  return true;
}

// Refuses an external call that code generation does not know, or one with
// fewer arguments than the routine reads, as the reader does.
void checkExtCall(const char *id, int count) {
  std::string problem = xmlirpExtCallProblem(id, count);
  if (!problem.empty()) refuse(problem);
}

// The nodes met so far, by address. Every node is at least 16 bytes long
// and no two overlap, so two nodes never share a 16-byte granule of the
// address space: a node is one bit, in a bitmap per MiB of addresses.
// The IR lies in a few large chunks, so the bitmaps are few and dense and
// the walk touches them nearly in order.
class VisitedSet {
 public:
  // Adds p; false when it was there already.
  bool add(const void *p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uint64_t *bits = region(a >> kRegionBits);
    size_t granule = (a & ((uintptr_t{1} << kRegionBits) - 1)) >> kGranuleBits;
    uint64_t bit = uint64_t{1} << (granule & 63);
    uint64_t &word = bits[granule >> 6];
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  static constexpr int kGranuleBits = 4;
  static constexpr int kRegionBits = 20;
  static constexpr size_t kWords = (size_t{1} << (kRegionBits - kGranuleBits)) / 64;

  // One MiB of addresses: its number and its bitmap.
  struct Region {
    uintptr_t key = 0;
    std::unique_ptr<uint64_t[]> bits;
  };

  // The bitmap of region key, made empty when first met.
  uint64_t *region(uintptr_t key) {
    if (key == lastKey_ && last_ != nullptr) return last_;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = home(key);
    while (slots_[i].bits && slots_[i].key != key) i = (i + 1) & (slots_.size() - 1);
    if (!slots_[i].bits) {
      slots_[i].key = key;
      slots_[i].bits = std::make_unique<uint64_t[]>(kWords);  // zeroed
      count_++;
    }
    lastKey_ = key;
    last_ = slots_[i].bits.get();
    return last_;
  }
  // The first slot tried for a region.
  size_t home(uintptr_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (slots_.size() - 1);
  }
  // Doubles the table and puts every region back.
  void grow() {
    std::vector<Region> old = std::move(slots_);
    slots_ = std::vector<Region>(old.empty() ? 64 : old.size() * 2);
    for (Region &r : old) {
      if (!r.bits) continue;
      size_t i = home(r.key);
      while (slots_[i].bits) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = std::move(r);
    }
    last_ = nullptr;
  }
  std::vector<Region> slots_;
  size_t count_ = 0;
  uintptr_t lastKey_ = 0;
  uint64_t *last_ = nullptr;
};

// The function list element as the reader meets it: the functions before
// the first cell without one, and where that cell hangs. A list with no
// function element at all ends the run here.
struct ListShape {
  std::vector<T_funcDecl> functions;
  T_funcDeclList *empty = nullptr;  // the slot of the first empty cell, if any
};
ListShape shapeOf(T_funcDeclList &list) {
  // An empty list writes no element at all, a list whose only cell has no
  // function an empty one.
  if (!list) noProgram("Error: Nothing in the VexaIR+ XML file\n");
  if (!list->head && !list->tail) noProgram("Error: No function decl list in the VexaIR+ XML file\n");
  ListShape shape;
  for (T_funcDeclList *slot = &list; *slot; slot = &(*slot)->tail) {
    if (!(*slot)->head) {
      shape.empty = slot;
      break;
    }
    shape.functions.push_back((*slot)->head);
  }
  return shape;
}

// After the functions before it: a nested element without a function is
// refused when a rest follows, else the list ends there.
void endAtEmptyCell(const ListShape &shape) {
  if (!shape.empty) return;
  if ((*shape.empty)->tail) refuse("Invalid FuncDeclList Element: missing child <FuncDecl>.");
  *shape.empty = nullptr;
}

// One hand-off: the walk over the functions in the reader's order. Each node
// is changed in place into what the reader builds of it; a node met a second
// time was changed already, and is copied from what it became.
class HandOff {
 public:
  explicit HandOff(bool internAnew = false) : internAnew_(internAnew) {}
  T_funcDeclList funcList(T_funcDeclList list);
  T_funcDecl func(T_funcDecl fd);

 private:
  Temp_label label(Temp_label l, const char *tag) { return readLabel(l, tag, internAnew_); }
  Temp_tempList tempList(Temp_tempList list);
  void stm(T_stm *slot);
  void exp(T_exp *slot);
  void wrapped(T_exp *slot, const char *tag);
  int expList(T_expList *slot);
  void seq(T_stm s);

  VisitedSet seen_;
  bool internAnew_;
};

// A new copy of a temporary list already read (its records registered).
Temp_tempList copyTemps(Temp_tempList l) {
  if (!l) return nullptr;
  Temp_temp head = Temp_namedtemp(l->head->num, l->head->type);
  return Temp_TempList(head, copyTemps(l->tail));
}

T_stm copyStm(T_stm s);
T_expList copyExps(T_expList l);

// A new copy of an expression already read, made as the reader makes it.
T_exp copyExp(T_exp e) {
  switch (e->kind) {
    case T_BINOP: {
      T_exp left = copyExp(e->u.BINOP.left);
      return T_Binop(e->u.BINOP.op, left, copyExp(e->u.BINOP.right));
    }
    case T_MEM:
      return T_Mem(copyExp(e->u.MEM), e->type);
    case T_TEMP:
      return T_Temp(Temp_namedtemp(e->u.TEMP->num, e->type));
    case T_ESEQ: {
      T_stm s = e->u.ESEQ.stm ? copyStm(e->u.ESEQ.stm) : nullptr;
      return T_Eseq(s, copyExp(e->u.ESEQ.exp));
    }
    case T_NAME:
      return T_Name(e->u.NAME);
    case T_CONST:
      return e->type == T_int ? T_IntConst(e->u.CONST) : T_FloatConst(e->u.FCONST);
    case T_CALL: {
      T_exp obj = copyExp(e->u.CALL.obj);
      return T_Call(e->u.CALL.id, obj, copyExps(e->u.CALL.args), e->type);
    }
    case T_EXTCALL:
      return T_ExtCall(e->u.EXTCALL.id, copyExps(e->u.EXTCALL.args), e->type);
    case T_CAST:
      // A cast the reader dropped copies as its operand.
      return T_Cast(copyExp(e->u.CAST), e->type);
  }
  return nullptr;
}

// A new copy of an expression list already read.
T_expList copyExps(T_expList l) {
  if (!l) return nullptr;
  T_exp head = copyExp(l->head);
  return T_ExpList(head, copyExps(l->tail));
}

// A new copy of a statement already read.
T_stm copyStm(T_stm s) {
  switch (s->kind) {
    case T_SEQ: {
      T_stm left = copyStm(s->u.SEQ.left);
      return T_Seq(left, copyStm(s->u.SEQ.right));
    }
    case T_LABEL:
      return T_Label(s->u.LABEL);
    case T_JUMP:
      return T_Jump(s->u.JUMP);
    case T_CJUMP: {
      T_exp left = copyExp(s->u.CJUMP.left);
      T_exp right = copyExp(s->u.CJUMP.right);
      return T_Cjump(s->u.CJUMP.op, left, right, s->u.CJUMP.t, s->u.CJUMP.f);
    }
    case T_MOVE: {
      T_exp dst = copyExp(s->u.MOVE.dst);
      return T_Move(dst, copyExp(s->u.MOVE.src));
    }
    case T_EXP:
      return T_Exp(copyExp(s->u.EXP));
    case T_RETURN:
      return T_Return(copyExp(s->u.RETURN));
  }
  return nullptr;
}

// A new copy of a function already read.
T_funcDecl copyFunc(T_funcDecl fd) {
  Temp_tempList args = copyTemps(fd->args);
  return T_FuncDecl(fd->name, args, fd->stm ? copyStm(fd->stm) : nullptr, fd->ret_type);
}

// The function list as read from the list element. An empty list writes
// no element at all, a list whose only cell has no function an empty one.
T_funcDeclList HandOff::funcList(T_funcDeclList list) {
  ListShape shape = shapeOf(list);
  T_funcDeclList cell = list;
  for (size_t k = 0; k < shape.functions.size(); k++, cell = cell->tail) cell->head = func(cell->head);
  endAtEmptyCell(shape);
  return list;
}

// One function as read: name, return type, arguments, body.
T_funcDecl HandOff::func(T_funcDecl fd) {
  if (!seen_.add(fd)) return copyFunc(fd);
  fd->name = readName(fd->name, "name");
  fd->ret_type = readType(fd->ret_type);
  fd->args = tempList(fd->args);
  if (written(fd->stm))
    stm(&fd->stm);
  else
    fd->stm = nullptr;
  return fd;
}

// A temporary list as read, cell by cell.
Temp_tempList HandOff::tempList(Temp_tempList list) {
  Temp_tempList *slot = &list;
  for (Temp_tempList cell = list; cell; slot = &cell->tail, cell = cell->tail) {
    if (!seen_.add(cell)) {
      *slot = copyTemps(cell);
      break;
    }
    cell->head = readTemp(cell->head);
  }
  return list;
}

// The statement in *slot (written) as read.
void HandOff::stm(T_stm *slot) {
  T_stm s = *slot;
  if (!seen_.add(s)) {
    *slot = copyStm(s);
    return;
  }
  switch (s->kind) {
    case T_SEQ:
      seq(s);
      break;
    case T_LABEL:
      s->u.LABEL = label(s->u.LABEL, "Label");
      break;
    case T_JUMP:
      s->u.JUMP = label(s->u.JUMP, "label");
      break;
    case T_CJUMP:
      if (!printIRP_relOpName(s->u.CJUMP.op)) missingText("op");
      wrapped(&s->u.CJUMP.left, "left");
      wrapped(&s->u.CJUMP.right, "right");
      s->u.CJUMP.t = label(s->u.CJUMP.t, "true");
      s->u.CJUMP.f = label(s->u.CJUMP.f, "false");
      floatOperands(s->u.CJUMP.left, s->u.CJUMP.right);
      break;
    case T_MOVE:
      wrapped(&s->u.MOVE.dst, "left");
      wrapped(&s->u.MOVE.src, "right");
      break;
    case T_EXP:
      if (!written(s->u.EXP)) missingChild("Exp", 0);
      exp(&s->u.EXP);
      break;
    case T_RETURN:
      if (!written(s->u.RETURN)) missingChild("Return", 0);
      exp(&s->u.RETURN);
      break;
  }
}

// A SEQ as read: its two children by place, so a half that writes nothing
// leaves the other in the first place and the second place missing.
void HandOff::seq(T_stm s) {
  bool left = written(s->u.SEQ.left), right = written(s->u.SEQ.right);
  if (!left && !right) missingChild("Seq", 0);
  if (!left || !right) {
    stm(left ? &s->u.SEQ.left : &s->u.SEQ.right);
    missingChild("Seq", 1);
  }
  stm(&s->u.SEQ.left);
  stm(&s->u.SEQ.right);
}

// The expression in *slot, the only child of the element tag, as read.
void HandOff::wrapped(T_exp *slot, const char *tag) {
  if (!written(*slot)) missingChild(tag, 0);
  exp(slot);
}

// The expression in *slot (written) as read; *slot becomes the result.
void HandOff::exp(T_exp *slot) {
  T_exp e = *slot;
  if (!seen_.add(e)) {
    *slot = copyExp(e);
    return;
  }
  switch (e->kind) {
    case T_BINOP: {
      if (!printIRP_binOpName(e->u.BINOP.op)) missingText("op");
      wrapped(&e->u.BINOP.left, "left");
      wrapped(&e->u.BINOP.right, "right");
      bool fl = floatOperands(e->u.BINOP.left, e->u.BINOP.right);
      e->type = fl ? T_float : T_int;
      // Code generation has no logical operator on floats.
      if (fl && (e->u.BINOP.op == T_and || e->u.BINOP.op == T_or))
        refuse("Invalid Binop Element: logical operator on float operands.");
      break;
    }
    case T_MEM:
      e->type = readType(e->type);
      if (!written(e->u.MEM)) missingChild("Mem", 1);
      exp(&e->u.MEM);
      break;
    case T_TEMP:
      e->u.TEMP = readTemp(e->u.TEMP);
      e->type = e->u.TEMP->type;
      break;
    case T_ESEQ:
      if (written(e->u.ESEQ.stm))
        stm(&e->u.ESEQ.stm);
      else
        e->u.ESEQ.stm = nullptr;
      wrapped(&e->u.ESEQ.exp, "Exp");
      e->type = e->u.ESEQ.exp->type;
      break;
    case T_NAME:
      e->u.NAME = label(e->u.NAME, "Name");
      break;
    case T_CONST:
      if (e->type != T_int) {
        e->type = T_float;
        e->u.FCONST = readFloat(e->u.FCONST);
      }
      break;
    case T_CALL:
      e->u.CALL.id = readName(e->u.CALL.id, "id");
      wrapped(&e->u.CALL.obj, "obj");
      if (!e->u.CALL.args) missingChild("args", 0);
      expList(&e->u.CALL.args);
      e->type = readType(e->type);
      break;
    case T_EXTCALL: {
      e->u.EXTCALL.id = readName(e->u.EXTCALL.id, "id");
      int count = e->u.EXTCALL.args ? expList(&e->u.EXTCALL.args) : 0;
      checkExtCall(e->u.EXTCALL.id, count);
      e->type = readType(e->type);
      break;
    }
    case T_CAST:
      if (!written(e->u.CAST)) refuse("Invalid Cast Element.");
      exp(&e->u.CAST);
      e->type = readType(e->type);
      // T_Cast gives the operand itself when it has the type already.
      if (e->u.CAST->type == e->type) *slot = e->u.CAST;
      break;
  }
}

// The expression list in *slot (not empty) as read, cell by cell; returns
// its length. A cell's element holds its head, then the rest's element.
int HandOff::expList(T_expList *slot) {
  int count = 0;
  for (T_expList cell = *slot; cell; slot = &cell->tail, cell = cell->tail) {
    if (!seen_.add(cell)) {
      *slot = copyExps(cell);
      for (T_expList c = *slot; c; c = c->tail) count++;
      break;
    }
    if (!written(cell->head)) {
      // The rest's element stands first: the reader takes it for the head.
      if (cell->tail) refuse("Invalid tag=ExpList");
      missingChild("ExpList", 0);
    }
    exp(&cell->head);
    count++;
  }
  return count;
}

}  // namespace

// The function list llvmemit reads from the XML form irbuild writes of funcs.
T_funcDeclList IRP_handOff(T_funcDeclList funcs) {
  Temp_resetAll();
  HandOff handOff;
  return handOff.funcList(funcs);
}

// Each function of the list on a worker. One after another, function k's
// hand-off reads only k's nodes and registers only k's temporary numbers
// (and the receiver's, 99, always as an int), each with the one type its
// record gives every use: so it gives the same nodes and types on a thread
// of its own, where its records are its own. Its labels are interned in
// the worker's table, where, as in the table of the IR's labels, the same
// text is the same label. The counter comes out as the largest of the
// functions' counters; the label counter stays 0.
void IRP_handOffEach(T_funcDeclList funcs, IRP_handedOff &out) {
  ListShape shape = shapeOf(funcs);
  std::vector<T_funcDecl> &decls = out.functions;
  decls = shape.functions;
  std::vector<T_funcDecl> sorted = decls;
  std::sort(sorted.begin(), sorted.end());
  bool apart = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  unsigned threads = U_workerCount();
  if (!apart || threads == 1 || decls.size() < 2) {
    decls.clear();
    for (T_funcDeclList f = IRP_handOff(funcs); f; f = f->tail)
      if (f->head) decls.push_back(f->head);
    return;
  }
  // A worker keeps what its hand-offs make in a pool of its own.
  std::vector<int64_t> counters(decls.size());
  auto work = [&](size_t k) {
    U_apart state(true);  // the records stay: the nodes point to them
    U_keptPools::In kept(out.pools);
    HandOff handOff(true);
    decls[k] = handOff.func(decls[k]);
    counters[k] = Temp_wideCounter();
  };
  int64_t counter = 100;
  U_inOrder(decls.size(), threads, decls.size(), work, [&](size_t k) { counter = std::max(counter, counters[k]); });
  endAtEmptyCell(shape);
  Temp_resetAll();
  Temp_raiseCounter(counter);
}
