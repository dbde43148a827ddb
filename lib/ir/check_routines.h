// The run-time routines that checked programs call (irbuild --check): their
// names, which begin with "__brem_" so that they meet no name of a brem
// program's functions (those are main and Class$method), the number of
// arguments each takes, and their LLVM declarations. Every part of the
// compiler that accepts these calls reads this one table.
#pragma once

#include <string>
#include <vector>

// The routine that hands the source's name to the run-time library; it takes
// the name's length and then its bytes, so any number of arguments.
extern const char CHK_sourceRoutine[];

// The number of arguments routine name takes (for the source routine, the
// least), or -1 when name is not one of these routines.
int CHK_routineArgs(const char *name);

// The LLVM declarations of the routines that module calls, one line each, in
// the order of the table; empty when it calls none. The failure routines are
// declared noreturn and cold, so that the optimiser moves their branches out
// of the way and knows the checked facts after them.
std::string CHK_declarations(const std::string &module);
// The same for a module held in pieces, followed by rest.
std::string CHK_declarations(const std::vector<std::string> &pieces, const std::string &rest);

// The routines a module calls, learnt from its pieces one by one (a call
// lies within one piece: a piece holds whole functions).
class CHK_calls {
 public:
  CHK_calls();
  // Notes the routines the piece calls.
  void scan(const std::string &piece);
  // CHK_declarations of the pieces scanned.
  std::string declarations() const;

 private:
  std::vector<bool> called_;
};
