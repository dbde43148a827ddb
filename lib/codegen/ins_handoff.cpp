// The final instructions passed from llvmemit's work to ssagen's in memory,
// in the form ssagen's reader gives them from B.6.ins.
//
// What the trip through the file changes, and how it is kept here:
// - Texts are written verbatim and read back as the characters between two
//   tags, so they survive unless they hold a "<" (the loader starts markup
//   there; the name attribute likewise ends at a '"'). Such text cannot be
//   carried function by function; the release ends the run instead.
// - An empty text is no text at all: an empty template reads as "", while
//   an empty label text makes the reader refuse the element.
// - A missing template is written as an empty one and reads as "".
// - Every Oper reads with a jump record, empty when it had none.
// - A temporary is written as its name in the global map (its number when
//   unnamed) and its type, T_float or T_int for any other value, and read
//   back with Temp_namedtemp, once per occurrence in document order: that
//   order fixes the records' types and the temporary counter. A name that
//   is no decimal number makes the reader refuse the element.
// - An instruction of an unknown kind is written as nothing and so is gone.
// The capture keeps the numbers, types, label texts and templates as they
// are when llvmemit would write them; the release replays the reader.
#include "codegen/ins_handoff.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp.h"
#include "support/util.h"

namespace {

// One temporary as the reader makes it.
struct TempUse {
  int32_t num;
  T_type type;
};

// One instruction element: its kind, where its template starts in the
// function's text, and how many temporaries and labels it reads (a Label
// element reads one label, its own).
struct InstrShape {
  AS_kind kind;
  uint32_t dst, src, labels;
  size_t assem;
};

// Why the element cannot be read: not at all, by the reader's own refusal
// at some point of it, or because its text would not survive the file.
enum class Refusal { none, reader, text };

}  // namespace

struct INS_function {
  char *name = nullptr;
  long maxLabel = -1;
  std::vector<InstrShape> instrs;
  std::vector<TempUse> temps;        // every occurrence, in document order
  std::vector<const char *> labels;  // every label text, in document order
  char *text = nullptr;              // the templates, each ending in NUL
  size_t textSize = 0;               // their bytes
  std::string labelTexts;            // label texts renumbered by INS_relocate
  long maxMarked = -1;               // the largest place of a relocatable label name
  // With a refusal, instrs holds the elements read whole before it, and
  // temps and labels what the reader makes up to the point where it stops.
  Refusal refusal = Refusal::none;
  std::string message;  // the line the run ends with
  bool released = false;
};

namespace {


// The template an instruction is written with ("" when it has none).
const char *assemOf(AS_instr i) {
  const char *assem = i->kind == I_OPER    ? i->u.OPER.assem
                      : i->kind == I_LABEL ? i->u.LABEL.assem
                                           : i->u.MOVE.assem;
  return assem != nullptr ? assem : "";
}

// Whether the writer writes an element for the instruction at all.
bool written(AS_instr i) { return i->kind == I_OPER || i->kind == I_LABEL || i->kind == I_MOVE; }

// The length of a temporary list.
uint32_t lengthOf(Temp_tempList l) {
  uint32_t n = 0;
  for (; l != nullptr; l = l->tail) n++;
  return n;
}

// The jump labels of an Oper (none for the other kinds).
Temp_labelList jumpsOf(AS_instr i) {
  return i->kind == I_OPER && i->u.OPER.jumps != nullptr ? i->u.OPER.jumps->labels : nullptr;
}

// Builds one capture: a walk that measures it, then a walk that takes it.
class Capturer {
 public:
  explicit Capturer(INS_function *f) : f_(f) {}

  // Counts the instructions, temporaries, labels and template bytes, so that
  // everything is allocated once.
  void measure(AS_instrList instrs) {
    size_t n = 0, temps = 0, labels = 0;
    bytes_ = 0;
    for (AS_instrList l = instrs; l != nullptr; l = l->tail) {
      AS_instr i = l->head;
      if (!written(i)) continue;
      n++;
      bytes_ += strlen(assemOf(i)) + 1;
      if (i->kind == I_LABEL) {
        labels++;
        continue;
      }
      Temp_tempList dst = AS_dstOf(i);
      Temp_tempList src = AS_srcOf(i);
      temps += lengthOf(dst) + lengthOf(src);
      for (Temp_labelList j = jumpsOf(i); j != nullptr; j = j->tail) labels++;
    }
    if (bytes_ > static_cast<size_t>(INT32_MAX)) U_outOfMemory();
    f_->instrs.reserve(n);
    f_->temps.reserve(temps);
    f_->labels.reserve(labels);
    // The capture outlives the work of its function: it is the system
    // allocator's, until INS_free.
    f_->text = static_cast<char *>(malloc(bytes_ == 0 ? 1 : bytes_));
    if (f_->text == nullptr) U_outOfMemory();
    f_->textSize = bytes_;
  }

  // Takes every instruction as the writer writes it.
  void take(AS_instrList instrs) {
    if (strchr(f_->name, '"') != nullptr) refuseText(f_->name);
    size_t at = 0;
    for (AS_instrList l = instrs; l != nullptr; l = l->tail) {
      AS_instr i = l->head;
      if (!written(i)) continue;
      const char *assem = assemOf(i);
      size_t size = strlen(assem) + 1;
      if (memchr(assem, '<', size - 1) != nullptr) refuseText(assem);
      memcpy(f_->text + at, assem, size);
      InstrShape shape{i->kind, 0, 0, 0, at};
      at += size;
      if (i->kind == I_LABEL) {
        shape.labels = 1;
        takeLabel(i->u.LABEL.label, "temp_label");
      } else {
        Temp_tempList dst = AS_dstOf(i);
        Temp_tempList src = AS_srcOf(i);
        for (Temp_tempList t = dst; t != nullptr; t = t->tail, shape.dst++) takeTemp(t->head);
        for (Temp_tempList t = src; t != nullptr; t = t->tail, shape.src++) takeTemp(t->head);
        for (Temp_labelList j = jumpsOf(i); j != nullptr; j = j->tail, shape.labels++)
          takeLabel(j->head, "label");
      }
      if (recording()) f_->instrs.push_back(shape);
    }
  }

 private:
  // Whether the reader still gets this far.
  bool recording() const { return f_->refusal == Refusal::none; }

  // The reader refuses the element here: it reads no further.
  void refuseElement(const std::string &what) {
    if (!recording()) return;
    f_->refusal = Refusal::reader;
    f_->message = "Invalid instruction XML: " + what + "\n";
  }

  // The text would not come back from the file as written. This outweighs
  // any refusal of the reader: the file would not even load as written.
  void refuseText(const char *text) {
    if (f_->refusal == Refusal::text) return;
    f_->refusal = Refusal::text;
    f_->message = std::string("Error: the instructions of function ") + f_->name +
                  " hold text the instruction XML cannot carry: '" + text + "'\n";
  }

  // One label as the reader reads it from an element with the given tag.
  void takeLabel(Temp_label label, const char *tag) {
    const char *text = label != nullptr ? Temp_labelstring(label) : "";
    if (text == nullptr) text = "";
    if (strchr(text, '<') != nullptr) refuseText(text);
    if (text[0] == '\0') refuseElement(std::string("<") + tag + "> has no text");
    f_->maxLabel = std::max(f_->maxLabel, INS_labelNumber(text));
    f_->maxMarked = std::max<long>(f_->maxMarked, Temp_relocatableIndex(text));
    if (recording()) f_->labels.push_back(text);
  }

  // One temporary as the reader reads it back from its name and type.
  void takeTemp(Temp_temp t) {
    TempUse use{t->num, t->type == T_float ? T_float : T_int};
    if (const char *name = Temp_look(Temp_name(), t)) use.num = parseName(name);
    if (recording()) f_->temps.push_back(use);
  }

  // The number the reader reads from a written name; its refusal when none.
  int32_t parseName(const char *name) {
    // The global map names every temporary by its number in decimal.
    int32_t fast = 0;
    size_t k = 0;
    for (; k < 9 && isdigit(static_cast<unsigned char>(name[k])); k++) fast = fast * 10 + (name[k] - '0');
    if (k > 0 && name[k] == '\0') return fast;
    if (strchr(name, '<') != nullptr) refuseText(name);
    if (name[0] == '\0') {
      refuseElement("<name> has no text");
      return 0;
    }
    errno = 0;
    char *end = nullptr;
    long long num = strtoll(name, &end, 10);
    if (end == name || *end != '\0' || errno != 0 || num < INT32_MIN || num > INT32_MAX) {
      refuseElement(std::string("<name> holds no temporary number: ") + name);
      return 0;
    }
    return static_cast<int32_t>(num);
  }

  INS_function *f_;
  size_t bytes_ = 0;
};

// The temporary list of n uses from *next on, made in order; moves *next.
Temp_tempList makeTemps(const TempUse *&next, uint32_t n) {
  Temp_tempList head = nullptr;
  Temp_tempList *link = &head;
  for (uint32_t k = 0; k < n; k++, next++) {
    *link = Temp_TempList(Temp_namedtemp(next->num, next->type), nullptr);
    link = &(*link)->tail;
  }
  return head;
}

// The label list of n texts from *next on; moves *next.
Temp_labelList makeLabels(const char *const *&next, uint32_t n) {
  Temp_labelList head = nullptr;
  Temp_labelList *link = &head;
  for (uint32_t k = 0; k < n; k++, next++) {
    *link = Temp_LabelList(Temp_namedlabel(*next), nullptr);
    link = &(*link)->tail;
  }
  return head;
}

}  // namespace

// The number of a label such as C12 (any first character, then decimal
// digits), saturating, or -1: the rule ssagen's document check applies.
long INS_labelNumber(const char *text) {
  if (text == nullptr || text[0] == '\0' || !isdigit(static_cast<unsigned char>(text[1])))
    return -1;
  long n = 0;
  for (const char *p = text + 1; *p != '\0'; p++) {
    if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    n = n > INT_MAX / 10 ? INT_MAX : n * 10 + (*p - '0');
  }
  return n;
}

// Captures what AS_print_xml writes of instrs now.
INS_function *INS_capture(const char *name, AS_instrList instrs) {
  INS_function *f = new INS_function();
  f->name = U_lastingString(name != nullptr ? name : "");
  Capturer capturer(f);
  capturer.measure(instrs);
  capturer.take(instrs);
  return f;
}

// Gives back a released function's templates.
void INS_free(INS_function *f) {
  free(f->text);
  f->text = nullptr;
}

// The function's name as the element's attribute gives it.
const char *INS_name(const INS_function *f) { return f->name; }

// Renumbers what a worker captured: temporaries from freshFrom on are moved
// by tempShift, relocatable label names take numbers from firstLabel.
bool INS_relocate(INS_function *f, int32_t freshFrom, int64_t tempShift, int64_t firstLabel, int64_t labels) {
  for (TempUse &use : f->temps)
    if (use.num >= freshFrom) use.num = static_cast<int32_t>(use.num + tempShift);
  // The templates, one after another, each ending in NUL.
  std::string text;
  std::vector<std::pair<size_t, size_t>> moved;  // old and new place of each template
  for (size_t at = 0; at < f->textSize;) {
    const char *assem = f->text + at;
    size_t size = strlen(assem);
    moved.emplace_back(at, text.size());
    if (!Temp_relocate(std::string_view(assem, size), {}, {firstLabel, labels}, text)) return false;
    text += '\0';
    at += size + 1;
  }
  size_t next = 0;
  for (InstrShape &shape : f->instrs) {
    while (next < moved.size() && moved[next].first < shape.assem) next++;
    if (next == moved.size() || moved[next].first != shape.assem) return false;
    shape.assem = moved[next].second;
  }
  char *newText = static_cast<char *>(malloc(text.size() == 0 ? 1 : text.size()));
  if (newText == nullptr) U_outOfMemory();
  memcpy(newText, text.data(), text.size());
  free(f->text);
  f->text = newText;
  f->textSize = text.size();
  // The label texts: the renumbered ones in one string of their own.
  std::vector<size_t> places(f->labels.size(), SIZE_MAX);
  for (size_t k = 0; k < f->labels.size(); k++) {
    if (Temp_relocatableIndex(f->labels[k]) < 0) continue;
    places[k] = f->labelTexts.size();
    if (!Temp_relocate(f->labels[k], {}, {firstLabel, labels}, f->labelTexts)) return false;
    f->labelTexts += '\0';
  }
  for (size_t k = 0; k < f->labels.size(); k++)
    if (places[k] != SIZE_MAX) f->labels[k] = f->labelTexts.data() + places[k];
  if (f->maxMarked >= 0) f->maxLabel = std::max<long>(f->maxLabel, static_cast<long>(firstLabel + f->maxMarked));
  f->maxMarked = -1;
  if (f->refusal != Refusal::none) {
    std::string message;
    if (!Temp_relocate(f->message, {}, {firstLabel, labels}, message)) return false;
    f->message = message;
  }
  return true;
}

// Whether byte c occurs in the function's name, templates or label texts.
bool INS_holdsByte(const INS_function *f, char c) {
  if (f->name != nullptr && strchr(f->name, c) != nullptr) return true;
  if (f->text != nullptr && memchr(f->text, c, f->textSize) != nullptr) return true;
  for (const char *label : f->labels)
    if (strchr(label, c) != nullptr) return true;
  return false;
}

// The largest label number of the function's element, or -1.
long INS_maxLabel(const INS_function *f) { return f->maxLabel; }

// The instructions as insxml2func reads them at this point of the run.
AS_instrList INS_release(INS_function *f) {
  if (f->released) {
    fprintf(stderr, "INS_release: the instructions of function %s were released before\n", f->name);
    abort();
  }
  f->released = true;
  if (f->refusal == Refusal::text) {
    fputs(f->message.c_str(), U_stderr());
    U_exit(255);
  }
  const TempUse *temp = f->temps.data();
  const char *const *label = f->labels.data();
  AS_instrList head = nullptr;
  AS_instrList *link = &head;
  for (const InstrShape &shape : f->instrs) {
    char *assem = f->text + shape.assem;
    AS_instr instr;
    if (shape.kind == I_LABEL) {
      instr = AS_Label(assem, Temp_namedlabel(*label++));
    } else {
      Temp_tempList dst = makeTemps(temp, shape.dst);
      Temp_tempList src = makeTemps(temp, shape.src);
      instr = shape.kind == I_OPER ? AS_Oper(assem, dst, src, AS_Targets(makeLabels(label, shape.labels)))
                                   : AS_Move(assem, dst, src);
    }
    *link = AS_InstrList(instr, nullptr);
    link = &(*link)->tail;
  }
  if (f->refusal == Refusal::reader) {
    // What the reader makes of the refused element before it stops.
    makeTemps(temp, static_cast<uint32_t>(f->temps.data() + f->temps.size() - temp));
    makeLabels(label, static_cast<uint32_t>(f->labels.data() + f->labels.size() - label));
    fputs(f->message.c_str(), U_stderr());
    U_exit(255);
  }
  std::vector<InstrShape>().swap(f->instrs);
  std::vector<TempUse>().swap(f->temps);
  std::vector<const char *>().swap(f->labels);
  return head;
}
