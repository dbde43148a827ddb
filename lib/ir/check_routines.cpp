// The table of the run-time routines of checked programs.
#include "ir/check_routines.h"

#include <cstring>
#include <iterator>
#include <string>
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

// No routine called yet.
CHK_calls::CHK_calls() : called_(std::size(kRoutines), false) {}

// Notes the routines the piece calls.
void CHK_calls::scan(const std::string &piece) {
  if (piece.find("@__brem_") == std::string::npos) return;
  for (size_t i = 0; i < std::size(kRoutines); i++)
    if (!called_[i] && piece.find(std::string("@") + kRoutines[i].name + "(") != std::string::npos)
      called_[i] = true;
}

// The declarations of the routines the scanned pieces call, in table order.
std::string CHK_calls::declarations() const {
  std::string text;
  for (size_t i = 0; i < called_.size(); i++) {
    if (!called_[i]) continue;
    text += kRoutines[i].declaration;
    text += '\n';
  }
  return text;
}

// The declarations of the routines the module text calls.
std::string CHK_declarations(const std::string &module) {
  CHK_calls calls;
  calls.scan(module);
  return calls.declarations();
}

// The declarations of the routines the module, in pieces and then rest, calls.
std::string CHK_declarations(const std::vector<std::string> &pieces, const std::string &rest) {
  CHK_calls calls;
  for (const std::string &piece : pieces) calls.scan(piece);
  calls.scan(rest);
  return calls.declarations();
}
