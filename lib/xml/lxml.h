// A small XML loader and writer: elements, attributes, text, comments and one
// declaration; no entity decoding.
#pragma once

#include <cstddef>
#include <cstdint>

struct XMLAttribute {
  char *key;
  char *value;
};

struct XMLAttributeList {
  int32_t capacity;
  int32_t count;
  XMLAttribute *items;
};

struct XMLNode;

struct XMLNodeList {
  int32_t capacity;
  int32_t count;
  XMLNode **items;
};

struct XMLNode {
  char *tag;
  char *text;
  XMLNode *parent;
  XMLAttributeList attributes;
  XMLNodeList children;
};

struct XMLDocument {
  XMLNode *root;
  char *version;
  char *encoding;
  // After a load: the outermost element still open at the end of the file
  // (the file ends early), or null when every element was closed.
  XMLNode *unclosed;
};

// Loads the file at path into doc; false (after a message on stderr) on error.
// The document keeps the file's bytes: every tag, text, key and value of the
// tree lies in them. The child arrays of the root, of the top-level elements
// and of their children are malloc'd (a caller may free them once it has
// released those children); every other record and array of the tree, and
// the strings, belong to the document and go back only through XMLNode_free
// and XMLDocument_free. An array of the document holds exactly its items
// (capacity equals count); appending to it moves it to malloc'd memory.
bool XMLDocument_load(XMLDocument *doc, const char *path);
// Like XMLDocument_load, but a file whose outermost element is still open at
// its end is refused before any tree is built: doc->root is then an empty
// nameless node and doc->unclosed a lone node named after that element, and
// the result is true. Any other file gives what XMLDocument_load gives.
bool XMLDocument_loadComplete(XMLDocument *doc, const char *path);
// Builds the tree of bytes[0, len) into doc as XMLDocument_load would, but
// without messages, and over bytes that the caller keeps and that stay
// readable (and writable: the tree's strings are ended in place) while the
// tree lives, with at least 64 readable bytes after len. For a stretch of a
// file that an earlier scan found complete, such as one element. False when
// an end tag does not match.
bool XMLDocument_loadBytes(XMLDocument *doc, char *bytes, size_t len);
// Like XMLDocument_loadBytes, but when *pooled comes back true the tree's
// records and arrays lie in one block of this thread, reused tree after
// tree: the tree must then be given back with XMLDocument_dropElement on
// this thread, not with XMLDocument_freeTree, and must not be changed.
// While such a tree lives, the next one on the thread is built as by
// XMLDocument_loadBytes (*pooled false).
bool XMLDocument_loadElement(XMLDocument *doc, char *bytes, size_t len, bool *pooled);
// Gives back at once a tree XMLDocument_loadElement built in the block.
void XMLDocument_dropElement(XMLDocument *doc);
// Releases every node of a loaded tree, the root included, and the
// declaration's values; the strings in the tree's bytes are not touched.
void XMLDocument_freeTree(XMLDocument *doc);
// Writes doc to path with indent spaces per level; false when it cannot open.
bool XMLDocument_write(XMLDocument *doc, const char *path, int indent);
// Releases the root node's strings and record.
void XMLDocument_free(XMLDocument *doc);

// A new node without tag or text, appended to parent's children if given.
XMLNode *XMLNode_new(XMLNode *parent);
// Releases the node's strings, its arrays and its record (not its children).
// Memory of a loaded document is never passed to free: its strings stay, and
// its records and arrays are counted back, the memory that held them going
// back to the system once all of them are released (up to 4 MiB of it is kept
// for the next load). Not for use from several threads at once.
void XMLNode_free(XMLNode *node);
// The child at index; null when index is not below the child count.
XMLNode *XMLNode_child(XMLNode *node, int index);
// A new list of node's children whose tag equals tag (never null).
XMLNodeList *XMLNode_children(XMLNode *node, const char *tag);
XMLAttribute *XMLNode_attr(XMLNode *node, const char *key);
char *XMLNode_attr_val(XMLNode *node, const char *key);

void XMLNodeList_init(XMLNodeList *list);
void XMLNodeList_add(XMLNodeList *list, XMLNode *node);
// The item at index; null when index is not below the count.
XMLNode *XMLNodeList_at(XMLNodeList *list, int index);
void XMLNodeList_free(XMLNodeList *list);

void XMLAttributeList_init(XMLAttributeList *list);
void XMLAttributeList_add(XMLAttributeList *list, XMLAttribute *attr);
// Releases an attribute's key and value (not when they lie in a loaded file).
void XMLAttribute_free(XMLAttribute *attr);

// Whether str ends with suffix.
bool ends_with(const char *str, const char *suffix);
