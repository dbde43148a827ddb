// The instruction XML reader. Nested list elements are read in a loop, so
// deeply nested input needs no deep recursion. Malformed input ends the
// program with one line on stderr naming the element, status 255.
#include "codegen/xml2ins.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/util.h"
#include "xml/xmlcursor.h"

namespace {

// Ends the program on malformed instruction XML.
[[noreturn]] void insError(const std::string &what) {
  fprintf(U_stderr(), "Invalid instruction XML: %s\n", what.c_str());
  U_exit(255);
}

// The element's tag ("" when it has none).
const char *tagOf(XMLNode *node) { return node->tag != nullptr ? node->tag : ""; }

// Whether the element has the given tag.
bool hasTag(XMLNode *node, const char *tag) {
  const char *own = tagOf(node);
  return own[0] == tag[0] && strcmp(own, tag) == 0;
}

// The first child element with the given tag, or null.
XMLNode *firstChild(XMLNode *node, const char *tag) {
  for (int i = 0; i < node->children.count; i++) {
    XMLNode *child = XMLNode_child(node, i);
    if (hasTag(child, tag)) return child;
  }
  return nullptr;
}

// The first child element with the given tag; ends the program when absent.
XMLNode *requiredChild(XMLNode *node, const char *tag) {
  XMLNode *child = firstChild(node, tag);
  if (child == nullptr)
    insError(std::string("<") + tagOf(node) + "> has no <" + tag + "> child");
  return child;
}

// The element's text; ends the program when it has none.
const char *requiredText(XMLNode *node) {
  if (node->text == nullptr) insError(std::string("<") + tagOf(node) + "> has no text");
  return node->text;
}

// A template: the text of the element's first assem child (an empty element
// is an empty template).
char *readAssem(XMLNode *instr) {
  XMLNode *assem = requiredChild(instr, "assem");
  return String(assem->text != nullptr ? assem->text : "");
}

// The temporary of a temp element: number from name, type from type.
Temp_temp readTemp(XMLNode *temp) {
  const char *name = requiredText(requiredChild(temp, "name"));
  XMLNode *typeNode = requiredChild(temp, "type");
  errno = 0;
  char *end = nullptr;
  long long num = strtoll(name, &end, 10);
  if (end == name || *end != '\0' || errno != 0 || num < INT32_MIN || num > INT32_MAX)
    insError(std::string("<name> holds no temporary number: ") + name);
  T_type type = typeNode->text != nullptr && strcmp(typeNode->text, "T_float") == 0
                    ? T_float : T_int;
  return Temp_namedtemp(static_cast<int32_t>(num), type);
}

// The temporaries of a (nested) templist element. A cell with more than two
// children is reported and ends the list there.
Temp_tempList readTempList(XMLNode *list) {
  Temp_tempList result = nullptr;
  Temp_tempList *link = &result;
  for (XMLNode *cell = list; cell != nullptr;) {
    int count = cell->children.count;
    if (count == 0) break;
    if (count > 2) {
      fputs("Invalid TempList Element.\n", U_stderr());
      break;
    }
    *link = Temp_TempList(readTemp(requiredChild(cell, "temp")), nullptr);
    link = &(*link)->tail;
    cell = count == 2 ? requiredChild(cell, "templist") : nullptr;
  }
  return result;
}

// The labels of a (nested) labellist element. A cell with more than two
// children is reported and ends the list there.
Temp_labelList readLabelList(XMLNode *list) {
  Temp_labelList result = nullptr;
  Temp_labelList *link = &result;
  for (XMLNode *cell = list; cell != nullptr;) {
    int count = cell->children.count;
    if (count == 0) break;
    if (count > 2) {
      fputs("Invalid LabelList Element.\n", U_stderr());
      break;
    }
    XMLNode *label = XMLNode_child(cell, 0);
    if (!hasTag(label, "label"))
      insError(std::string("<labellist> starts with <") + tagOf(label) + "> instead of <label>");
    *link = Temp_LabelList(Temp_namedlabel(U_lastingString(requiredText(label))), nullptr);
    link = &(*link)->tail;
    cell = count == 2 ? requiredChild(cell, "labellist") : nullptr;
  }
  return result;
}

// The single list element inside a dst, src or jumps element, which must be
// of the given tag.
XMLNode *listInside(XMLNode *holder, const char *listTag) {
  if (holder->children.count == 0)
    insError(std::string("<") + tagOf(holder) + "> has no child element");
  XMLNode *list = XMLNode_child(holder, 0);
  if (!hasTag(list, listTag))
    insError(std::string("<") + tagOf(holder) + "> holds <" + tagOf(list) + "> instead of <" +
             listTag + ">");
  return list;
}

// The temporaries of the first child of instr with the given tag (dst or
// src); empty when there is none.
Temp_tempList readOperands(XMLNode *instr, const char *tag) {
  XMLNode *holder = firstChild(instr, tag);
  if (holder == nullptr) return nullptr;
  return readTempList(listInside(holder, "templist"));
}

// The jump record of an oper element: always present, empty without jumps.
// An empty jumps element, as the writer writes an empty record, is an empty
// list.
AS_targets readJumps(XMLNode *instr) {
  XMLNode *jumps = firstChild(instr, "jumps");
  if (jumps == nullptr || jumps->children.count == 0) return AS_Targets(nullptr);
  return AS_Targets(readLabelList(listInside(jumps, "labellist")));
}

// The instruction of one child element of a function element.
AS_instr readInstr(XMLNode *node) {
  if (hasTag(node, "oper")) {
    char *assem = readAssem(node);
    Temp_tempList dst = readOperands(node, "dst");
    Temp_tempList src = readOperands(node, "src");
    return AS_Oper(assem, dst, src, readJumps(node));
  }
  if (hasTag(node, "label")) {
    char *assem = readAssem(node);
    const char *text = requiredText(requiredChild(node, "temp_label"));
    return AS_Label(assem, Temp_namedlabel(U_lastingString(text)));
  }
  if (hasTag(node, "move")) {
    char *assem = readAssem(node);
    Temp_tempList dst = readOperands(node, "dst");
    Temp_tempList src = readOperands(node, "src");
    return AS_Move(assem, dst, src);
  }
  fprintf(U_stderr(), "Invalid tag=%s\n", tagOf(node));
  U_exit(255);
}

}  // namespace

// The instructions of the function element's children, in document order.
AS_instrList insxml2func(XMLNode *function) {
  AS_instrList result = nullptr;
  AS_instrList *link = &result;
  if (function == nullptr) return nullptr;
  for (int i = 0; i < function->children.count; i++) {
    *link = AS_InstrList(readInstr(XMLNode_child(function, i)), nullptr);
    link = &(*link)->tail;
  }
  return result;
}

namespace {

// The direct reader of a function element in the shape the instruction
// writer gives it: tags without attributes in their fixed order, texts
// between them, no comments. It first takes the element apart into spans of
// its bytes and changes nothing, so that on any other shape the caller can
// read the element through its tree instead, with that reader's messages;
// then it makes the records the tree reader would make, in the same order.
class DirectReader : public XMLCursor {
 public:
  DirectReader() : XMLCursor(nullptr, 0) {}

  // Reads bytes[0, len), NUL-ended; false when the element has another shape.
  bool read(char *bytes, size_t len, std::string &name, AS_instrList &out) {
    p_ = bytes;
    end_ = bytes + len;
    instrs_.clear();
    temps_.clear();
    labels_.clear();
    std::string_view nameText;
    try {
      if (!take("<function name=\"")) decline();
      const char *nameStart = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '<' && *p_ != '>') p_++;
      nameText = std::string_view(nameStart, static_cast<size_t>(p_ - nameStart));
      if (!take("\">")) decline();
      while (!accept("</function>")) instr();
      if (p_ != end_) decline();
    } catch (const Decline &) {
      return false;
    }
    name.assign(nameText);
    out = build();
    return true;
  }

 private:
  // One instruction: its kind, template and label, and its runs of
  // temporaries and labels in temps_ and labels_.
  struct Instr {
    AS_kind kind;
    Span assem, label;
    size_t dst, dstEnd, src, srcEnd, jumps, jumpsEnd;
  };
  struct Temp {
    int32_t num;
    T_type type;
  };

  // One instruction element.
  void instr() {
    Instr in{};
    if (accept("<oper>"))
      in.kind = I_OPER;
    else if (accept("<label>"))
      in.kind = I_LABEL;
    else if (accept("<move>"))
      in.kind = I_MOVE;
    else
      decline();
    tag("<assem>");
    in.assem = span("</assem>");
    if (in.kind == I_LABEL) {
      tag("<temp_label>");
      in.label = span("</temp_label>");
      if (in.label.n == 0) decline();
      instrs_.push_back(in);
      tag("</label>");
      return;
    }
    in.dst = in.dstEnd = temps_.size();
    if (accept("<dst>")) {
      tempList();
      tag("</dst>");
      in.dstEnd = temps_.size();
    }
    in.src = in.srcEnd = temps_.size();
    if (accept("<src>")) {
      tempList();
      tag("</src>");
      in.srcEnd = temps_.size();
    }
    in.jumps = in.jumpsEnd = labels_.size();
    if (in.kind == I_OPER && accept("<jumps>")) {
      if (!next("</jumps>")) labelList();  // an empty jumps element is an empty record
      tag("</jumps>");
      in.jumpsEnd = labels_.size();
    }
    instrs_.push_back(in);
    if (in.kind == I_OPER)
      tag("</oper>");
    else
      tag("</move>");
  }

  // The nested templist inside a dst or src element: each cell a temp, then
  // the rest of the list or nothing.
  void tempList() {
    list("<templist>", "</templist>", [&] {
      tag("<temp>");
      tag("<name>");
      Span num = span("</name>");
      tag("<type>");
      Span type = span("</type>");
      tag("</temp>");
      Temp t;
      if (!number(num, t.num)) decline();
      t.type = std::string_view(type.start, type.n) == "T_float" ? T_float : T_int;
      temps_.push_back(t);
    });
  }

  // The nested labellist inside a jumps element.
  void labelList() {
    list("<labellist>", "</labellist>", [&] {
      tag("<label>");
      Span label = span("</label>");
      if (label.n == 0) decline();
      labels_.push_back(label);
    });
  }

  // A temporary's number: an optional minus and digits within 32 bits
  // (other texts are left to the tree reader, which knows their messages).
  static bool number(Span s, int32_t &num) {
    size_t i = s.n > 0 && s.start[0] == '-' ? 1 : 0;
    if (i == s.n || s.n - i > 10) return false;
    int64_t value = 0;
    for (; i < s.n; i++) {
      if (s.start[i] < '0' || s.start[i] > '9') return false;
      value = value * 10 + (s.start[i] - '0');
    }
    if (s.start[0] == '-') value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    num = static_cast<int32_t>(value);
    return true;
  }

  // The span as a string ended in place (its end tag has been read).
  static const char *ended(Span s) {
    s.start[s.n] = '\0';
    return s.start;
  }

  // The temporaries of temps_[from, to) as a list, made in order.
  Temp_tempList tempsOf(size_t from, size_t to) {
    Temp_tempList result = nullptr;
    Temp_tempList *link = &result;
    for (size_t k = from; k < to; k++) {
      *link = Temp_TempList(Temp_namedtemp(temps_[k].num, temps_[k].type), nullptr);
      link = &(*link)->tail;
    }
    return result;
  }

  // The records of the instructions, made as the tree reader makes them.
  AS_instrList build() {
    AS_instrList result = nullptr;
    AS_instrList *link = &result;
    for (const Instr &in : instrs_) {
      char *assem = String(ended(in.assem));
      AS_instr made;
      if (in.kind == I_LABEL) {
        made = AS_Label(assem, Temp_namedlabel(U_lastingString(ended(in.label))));
      } else {
        Temp_tempList dst = tempsOf(in.dst, in.dstEnd);
        Temp_tempList src = tempsOf(in.src, in.srcEnd);
        if (in.kind == I_MOVE) {
          made = AS_Move(assem, dst, src);
        } else {
          Temp_labelList jumps = nullptr;
          Temp_labelList *jumpLink = &jumps;
          for (size_t k = in.jumps; k < in.jumpsEnd; k++) {
            *jumpLink = Temp_LabelList(Temp_namedlabel(U_lastingString(ended(labels_[k]))), nullptr);
            jumpLink = &(*jumpLink)->tail;
          }
          made = AS_Oper(assem, dst, src, AS_Targets(jumps));
        }
      }
      *link = AS_InstrList(made, nullptr);
      link = &(*link)->tail;
    }
    return result;
  }

  std::vector<Instr> instrs_;
  std::vector<Temp> temps_;
  std::vector<Span> labels_;
};

}  // namespace

// Reads a function element in the writer's shape straight from its bytes.
bool insbytes2func(char *bytes, size_t len, std::string &name, AS_instrList &out) {
  thread_local DirectReader reader;
  return reader.read(bytes, len, name, out);
}
