// Small helpers of the code generation tests: instruction lists as text and
// expected texts with fresh temporary and label numbers filled in.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "codegen/assem.h"
#include "codegen/print_ins.h"

// What AS_print_xml writes for list.
inline std::string instrXml(AS_instrList list) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  AS_print_xml(out, list, Temp_name());
  fclose(out);
  std::string s(buf, size);
  free(buf);
  return s;
}

// Every instruction formatted with the global name map, one per line.
inline std::string instrLines(AS_instrList list) {
  std::string text;
  for (; list != nullptr; list = list->tail) text += AS_formatText(list->head, Temp_name()) + "\n";
  return text;
}

// The number of instructions in a list.
inline int instrCount(AS_instrList list) {
  int n = 0;
  for (; list != nullptr; list = list->tail) n++;
  return n;
}

// pattern with every {tK} replaced by temps + K and every {lK} by labels + K:
// the numbers of the fresh temporaries and labels made after a test's start.
inline std::string numbered(const std::string &pattern, int temps, int labels) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && (pattern[i + 1] == 't' || pattern[i + 1] == 'l')) {
      size_t close = pattern.find('}', i);
      int k = std::stoi(pattern.substr(i + 2, close - i - 2));
      out += std::to_string((pattern[i + 1] == 't' ? temps : labels) + k);
      i = close;
    } else {
      out += pattern[i];
    }
  }
  return out;
}
