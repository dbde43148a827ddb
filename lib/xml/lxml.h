// A small XML loader and writer: elements, attributes, text, comments and one
// declaration; no entity decoding.
#pragma once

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
bool XMLDocument_load(XMLDocument *doc, const char *path);
// Writes doc to path with indent spaces per level; false when it cannot open.
bool XMLDocument_write(XMLDocument *doc, const char *path, int indent);
// Releases the root node's strings and record.
void XMLDocument_free(XMLDocument *doc);

XMLNode *XMLNode_new(XMLNode *parent);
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
void XMLAttribute_free(XMLAttribute *attr);

// Whether str ends with suffix.
bool ends_with(const char *str, const char *suffix);
