// Helpers of the IR tests: printing to a string, loading XML text, and the
// small constructors the tests build trees with.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ir/print_irp.h"
#include "ir/vexairp.h"
#include "xml/lxml.h"

// What printIRP_FuncDeclList writes for list in the given form.
inline std::string irpText(T_funcDeclList list, int form) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  printIRP_set(form);
  printIRP_FuncDeclList(out, list);
  fclose(out);
  std::string text(buf, size);
  free(buf);
  return text;
}

// The top-level element of an XML text, loaded through a scratch file.
inline XMLNode *loadXml(const std::string &text) {
  char path[] = "/tmp/irp_test_XXXXXX";
  int fd = mkstemp(path);
  FILE *f = fdopen(fd, "w");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  XMLDocument *doc = new XMLDocument{};
  bool ok = XMLDocument_load(doc, path);
  remove(path);
  if (!ok || doc->root->children.count == 0) return nullptr;
  return XMLNode_child(doc->root, 0);
}

inline T_exp tmp(int n, T_type type = T_int) { return T_Temp(Temp_namedtemp(n, type)); }
inline Temp_label lab(const char *text) { return Temp_namedlabel(text); }
inline char *str(const char *s) { return const_cast<char *>(s); }
