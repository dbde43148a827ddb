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

#include "support/util.h"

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
