// A small XML loader and writer: elements, attributes, text, comments and one
// declaration; no entity decoding.
//
// The loader scans the file once with an explicit current node, so nesting
// depth costs no stack. It treats the first NUL byte as the end of the input
// and never looks past it. Input that ends inside a tag, an end tag, a quoted
// value or a comment ends the load there: whatever was read so far stays in
// the tree (a start tag cut short keeps its name and complete attributes; an
// end tag cut short closes nothing) and the load returns true, just as it
// does for elements still open at the end of the file. Markup starting with
// "<!" or "<?" that is neither a comment nor the declaration is skipped up to
// its ">" and contributes nothing.
#include "xml/lxml.h"
#include "support/util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Ends the program when the system allocator fails.
[[noreturn]] void outOfMemory() {
  fputs("\nRan out of memory!\n", stderr);
  U_exit(1);
}

// malloc that never returns null.
void *xmalloc(size_t size) {
  void *p = malloc(size == 0 ? 1 : size);
  if (p == nullptr) outOfMemory();
  return p;
}

// A malloc'd copy of the given characters.
char *dupText(const std::string &s) {
  char *p = static_cast<char *>(xmalloc(s.size() + 1));
  memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// Makes room for one more item: doubles capacity while count is not below it.
void growArray(void **items, int32_t *capacity, int32_t count, size_t itemSize) {
  if (*capacity < 1) *capacity = 1;
  bool grew = false;
  while (count >= *capacity) {
    if (*capacity > INT32_MAX / 2) outOfMemory();
    *capacity *= 2;
    grew = true;
  }
  if (grew || *items == nullptr) {
    void *p = realloc(*items, static_cast<size_t>(*capacity) * itemSize);
    if (p == nullptr) outOfMemory();
    *items = p;
  }
}

}  // namespace

// Prepares an empty node list with room for one item.
void XMLNodeList_init(XMLNodeList *list) {
  list->capacity = 1;
  list->count = 0;
  list->items = static_cast<XMLNode **>(xmalloc(sizeof(XMLNode *)));
}

// Appends node to list.
void XMLNodeList_add(XMLNodeList *list, XMLNode *node) {
  void *items = list->items;
  growArray(&items, &list->capacity, list->count, sizeof(XMLNode *));
  list->items = static_cast<XMLNode **>(items);
  list->items[list->count++] = node;
}

// The item at index, or null when index is out of range.
XMLNode *XMLNodeList_at(XMLNodeList *list, int index) {
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  return list->items[index];
}

// Releases the list record (and its item array); the nodes stay.
void XMLNodeList_free(XMLNodeList *list) {
  if (list == nullptr) return;
  free(list->items);
  free(list);
}

// Prepares an empty attribute list with room for one item.
void XMLAttributeList_init(XMLAttributeList *list) {
  list->capacity = 1;
  list->count = 0;
  list->items = static_cast<XMLAttribute *>(xmalloc(sizeof(XMLAttribute)));
}

// Appends a copy of the key/value pair (the strings are shared).
void XMLAttributeList_add(XMLAttributeList *list, XMLAttribute *attr) {
  void *items = list->items;
  growArray(&items, &list->capacity, list->count, sizeof(XMLAttribute));
  list->items = static_cast<XMLAttribute *>(items);
  list->items[list->count++] = *attr;
}

// Releases an attribute's key and value.
void XMLAttribute_free(XMLAttribute *attr) {
  free(attr->key);
  free(attr->value);
  attr->key = nullptr;
  attr->value = nullptr;
}

// A new node without tag or text, appended to parent's children if given.
XMLNode *XMLNode_new(XMLNode *parent) {
  XMLNode *node = static_cast<XMLNode *>(xmalloc(sizeof(XMLNode)));
  node->tag = nullptr;
  node->text = nullptr;
  node->parent = parent;
  // A loaded document has millions of nodes, most of them without attributes
  // or children: their item arrays are made when the first item comes.
  node->attributes = XMLAttributeList{1, 0, nullptr};
  node->children = XMLNodeList{1, 0, nullptr};
  if (parent) XMLNodeList_add(&parent->children, node);
  return node;
}

// Releases the node's strings, its arrays and its record (not its children).
void XMLNode_free(XMLNode *node) {
  if (node == nullptr) return;
  free(node->tag);
  free(node->text);
  for (int32_t i = 0; i < node->attributes.count; i++) XMLAttribute_free(&node->attributes.items[i]);
  free(node->attributes.items);
  free(node->children.items);
  free(node);
}

// The child at index, or null when index is out of range.
XMLNode *XMLNode_child(XMLNode *node, int index) {
  if (node == nullptr) return nullptr;
  return XMLNodeList_at(&node->children, index);
}

// A new list of node's children whose tag equals tag.
XMLNodeList *XMLNode_children(XMLNode *node, const char *tag) {
  XMLNodeList *list = static_cast<XMLNodeList *>(xmalloc(sizeof(XMLNodeList)));
  XMLNodeList_init(list);
  if (node == nullptr || tag == nullptr) return list;
  for (int32_t i = 0; i < node->children.count; i++) {
    XMLNode *child = node->children.items[i];
    if (child->tag && strcmp(child->tag, tag) == 0) XMLNodeList_add(list, child);
  }
  return list;
}

// The first attribute with key, or null.
XMLAttribute *XMLNode_attr(XMLNode *node, const char *key) {
  if (node == nullptr || key == nullptr) return nullptr;
  for (int32_t i = 0; i < node->attributes.count; i++) {
    XMLAttribute *attr = &node->attributes.items[i];
    if (attr->key && strcmp(attr->key, key) == 0) return attr;
  }
  return nullptr;
}

// The value of the first attribute with key, or null.
char *XMLNode_attr_val(XMLNode *node, const char *key) {
  XMLAttribute *attr = XMLNode_attr(node, key);
  return attr ? attr->value : nullptr;
}

// Releases the root node's strings and record.
void XMLDocument_free(XMLDocument *doc) {
  if (doc == nullptr) return;
  XMLNode_free(doc->root);
  doc->root = nullptr;
}

// Whether str ends with suffix.
bool ends_with(const char *str, const char *suffix) {
  if (str == nullptr || suffix == nullptr) return false;
  size_t n = strlen(str), m = strlen(suffix);
  return m <= n && memcmp(str + n - m, suffix, m) == 0;
}

namespace {

// Scanning state of one load: the text up to its first NUL and a position.
struct Scanner {
  const char *buf;
  size_t len;
  size_t pos = 0;

  bool atEnd() const { return pos >= len; }
  char at(size_t i) const { return i < len ? buf[i] : '\0'; }
  bool startsWith(size_t i, const char *s) const {
    size_t n = strlen(s);
    return i + n <= len && memcmp(buf + i, s, n) == 0;
  }
};

// How a start tag ended.
enum class TagEnd { Open, SelfClosing, Cut };

// Reads a start tag's name and attributes into node; sc.pos is just after the
// "<" and ends just after the tag (or at the end of the input).
TagEnd readStartTag(Scanner &sc, XMLNode *node) {
  std::string name;
  while (!sc.atEnd()) {
    char c = sc.at(sc.pos);
    if (c == ' ' || c == '>' || (c == '/' && sc.at(sc.pos + 1) == '>')) break;
    name += c;
    sc.pos++;
  }
  node->tag = dupText(name);

  std::string word;        // the word being read
  bool haveWord = false;   // a finished word that may still become a key
  std::string key;         // the pending key
  bool havePending = false;
  while (!sc.atEnd()) {
    char c = sc.at(sc.pos);
    if (c == ' ') {
      if (!word.empty()) haveWord = true;
      sc.pos++;
    } else if (c == '>' || (c == '/' && sc.at(sc.pos + 1) == '>')) {
      bool selfClosing = c == '/';
      sc.pos += selfClosing ? 2 : 1;
      return selfClosing ? TagEnd::SelfClosing : TagEnd::Open;
    } else if (c == '=') {
      if (!word.empty()) {
        key = word;
        havePending = true;
      }
      word.clear();
      haveWord = false;
      sc.pos++;
    } else if (c == '"') {
      if (!havePending && !word.empty()) {  // a word followed by a value
        key = word;
        havePending = true;
      }
      word.clear();
      haveWord = false;
      if (!havePending) {
        fputs("Value has no key\n", stderr);
        sc.pos++;
        return TagEnd::Open;
      }
      size_t start = ++sc.pos;
      while (!sc.atEnd() && sc.at(sc.pos) != '"') sc.pos++;
      if (sc.atEnd()) return TagEnd::Cut;
      XMLAttribute attr{dupText(key), dupText(std::string(sc.buf + start, sc.pos - start))};
      XMLAttributeList_add(&node->attributes, &attr);
      havePending = false;
      key.clear();
      sc.pos++;
    } else {
      if (haveWord) {  // the earlier word was followed by neither "=" nor a value
        word.clear();
        haveWord = false;
      }
      word += c;
      sc.pos++;
    }
  }
  return TagEnd::Cut;
}

// Whether the markup at i (a "<") is exactly token up to the next space or ">".
bool markupIs(const Scanner &sc, size_t i, const char *token) {
  if (!sc.startsWith(i, token)) return false;
  size_t after = i + strlen(token);
  return after >= sc.len || sc.at(after) == ' ' || sc.at(after) == '>';
}

// Reads the whole file into memory; false when it cannot be read.
bool readFile(FILE *f, std::string &out) {
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, got);
  return !ferror(f);
}

}  // namespace

// Loads the file at path into doc.
bool XMLDocument_load(XMLDocument *doc, const char *path) {
  FILE *f = fopen(path, "rb");
  std::string content;
  bool readable = f != nullptr && readFile(f, content);
  if (f) fclose(f);
  if (!readable) {
    fprintf(stderr, "Could not load file from '%s'\n", path);
    return false;
  }

  Scanner sc{content.c_str(), strlen(content.c_str())};
  doc->root = XMLNode_new(nullptr);
  doc->version = nullptr;
  doc->encoding = nullptr;
  doc->unclosed = nullptr;
  XMLNode *current = doc->root;
  std::string run;

  while (!sc.atEnd()) {
    char c = sc.at(sc.pos);
    if (c != '<') {
      run += c;
      sc.pos++;
      continue;
    }
    if (!run.empty()) {
      free(current->text);
      current->text = dupText(run);
      run.clear();
    }
    size_t lt = sc.pos;
    if (sc.at(lt + 1) == '/') {
      size_t start = lt + 2, end = start;
      while (end < sc.len && sc.at(end) != '>') end++;
      if (end >= sc.len) break;  // cut short: closes nothing
      std::string name(sc.buf + start, end - start);
      if (current == doc->root) {
        fputs("Already at the root\n", stderr);
        return false;
      }
      if (name != current->tag) {
        fprintf(stderr, "Mismatched tags (%s != %s)\n", current->tag, name.c_str());
        return false;
      }
      current = current->parent;
      sc.pos = end + 1;
    } else if (markupIs(sc, lt, "<!--")) {
      size_t end = lt + 4;
      while (end < sc.len && !(sc.at(end) == '>' && sc.at(end - 1) == '-' && sc.at(end - 2) == '-')) end++;
      sc.pos = end < sc.len ? end + 1 : sc.len;
    } else if (markupIs(sc, lt, "<?xml")) {
      XMLNode *scratch = XMLNode_new(nullptr);
      sc.pos = lt + 1;
      readStartTag(sc, scratch);
      if (char *v = XMLNode_attr_val(scratch, "version")) doc->version = dupText(v);
      if (char *e = XMLNode_attr_val(scratch, "encoding")) doc->encoding = dupText(e);
      XMLNode_free(scratch);
    } else if (sc.at(lt + 1) == '!' || sc.at(lt + 1) == '?') {
      size_t end = lt + 2;
      while (end < sc.len && sc.at(end) != '>') end++;
      sc.pos = end < sc.len ? end + 1 : sc.len;
    } else {
      XMLNode *node = XMLNode_new(current);
      current = node;
      sc.pos = lt + 1;
      TagEnd end = readStartTag(sc, node);
      if (end == TagEnd::SelfClosing) current = node->parent;
    }
  }
  // The tree stays as read; the caller decides about an early end.
  while (current != doc->root && current->parent != doc->root) current = current->parent;
  if (current != doc->root) doc->unclosed = current;
  return true;
}

namespace {

// Writes the indentation of one level (|indent| * depth spaces).
void writeIndent(FILE *out, int indent, long long depth) {
  long long n = static_cast<long long>(indent) * depth;
  if (n < 0) n = -n;
  for (long long i = 0; i < n; i++) fputc(' ', out);
}

// A string for printing: the empty text for null.
const char *shown(const char *s) { return s ? s : ""; }

// Writes the start of an element: indentation, tag and non-empty attributes.
void writeStart(FILE *out, XMLNode *node, int indent, long long depth) {
  if (depth > 0) writeIndent(out, indent, depth);
  fprintf(out, "<%s", shown(node->tag));
  for (int32_t i = 0; i < node->attributes.count; i++) {
    XMLAttribute &a = node->attributes.items[i];
    if (a.value && a.value[0]) fprintf(out, " %s=\"%s\"", shown(a.key), a.value);
  }
}

}  // namespace

// Writes doc to path with indent spaces per level.
bool XMLDocument_write(XMLDocument *doc, const char *path, int indent) {
  FILE *out = fopen(path, "w");
  if (out == nullptr) {
    fprintf(stderr, "Could not open file '%s'\n", path);
    return false;
  }
  fprintf(out, "<?xml version=\"%s\" encoding=\"%s\" ?>\n", doc->version ? doc->version : "1.0",
          doc->encoding ? doc->encoding : "UTF-8");
  // An explicit stack of open elements and the index of their next child.
  struct Frame {
    XMLNode *node;
    int32_t next;
  };
  std::vector<Frame> stack;
  if (doc->root) stack.push_back({doc->root, 0});
  while (!stack.empty()) {
    Frame &top = stack.back();
    long long depth = static_cast<long long>(stack.size()) - 1;  // depth of top's children
    if (top.next < top.node->children.count) {
      XMLNode *child = top.node->children.items[top.next++];
      writeStart(out, child, indent, depth);
      if (child->children.count > 0) {
        fputs(">\n", out);
        stack.push_back({child, 0});
      } else if (child->text) {
        fprintf(out, ">%s</%s>\n", child->text, shown(child->tag));
      } else {
        fputs(" />\n", out);
      }
      continue;
    }
    XMLNode *done = top.node;
    stack.pop_back();
    if (!stack.empty()) {  // close an element (the nameless root is not written)
      long long d = static_cast<long long>(stack.size()) - 1;
      if (d > 0) writeIndent(out, indent, d);
      fprintf(out, "</%s>\n", shown(done->tag));
    }
  }
  fclose(out);
  return true;
}
