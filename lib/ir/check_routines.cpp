// The table of the run-time routines of checked programs.
#include "ir/check_routines.h"

#include <cstring>
#include <vector>

namespace {

// One routine: name, argument count, and the LLVM declaration.
struct Routine {
  const char *name;
  int args;
  const char *declaration;
};

const Routine kRoutines[] = {
    {"__brem_source", 1, "declare void @__brem_source(i64, ...) nounwind"},
    {"__brem_index_fail", 4, "declare void @__brem_index_fail(i64, i64, i64, i64) noreturn cold nounwind"},
    {"__brem_null_fail", 3, "declare void @__brem_null_fail(i64, i64, i64) noreturn cold nounwind"},
    {"__brem_length_fail", 3, "declare void @__brem_length_fail(i64, i64, i64) noreturn cold nounwind"},
    {"__brem_alloc_fail", 3, "declare void @__brem_alloc_fail(i64, i64, i64) noreturn cold nounwind"},
    {"__brem_div_fail", 4, "declare void @__brem_div_fail(i64, i64, i64, i64) noreturn cold nounwind"},
};

}  // namespace

const char CHK_sourceRoutine[] = "__brem_source";

// The argument count of a routine of the table, or -1.
int CHK_routineArgs(const char *name) {
  for (const Routine &r : kRoutines)
    if (strcmp(name, r.name) == 0) return r.args;
  return -1;
}

// The declarations of the routines the module text calls.
std::string CHK_declarations(const std::string &module) {
  return CHK_declarations(std::vector<std::string>{}, module);
}

// The declarations of the routines the module, in pieces and then rest, calls.
std::string CHK_declarations(const std::vector<std::string> &pieces, const std::string &rest) {
  auto calls = [&](const std::string &what) {
    if (rest.find(what) != std::string::npos) return true;
    for (const std::string &piece : pieces)
      if (piece.find(what) != std::string::npos) return true;
    return false;
  };
  std::string text;
  if (!calls("@__brem_")) return text;
  for (const Routine &r : kRoutines) {
    if (!calls(std::string("@") + r.name + "(")) continue;
    text += r.declaration;
    text += '\n';
  }
  return text;
}
