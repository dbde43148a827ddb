// The work of ssagen: from the final instructions of each function to an
// LLVM module in SSA form, with the liveness report on request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codegen/assem.h"
#include "support/graph.h"

// The declarations of the run-time routines that begin every module.
extern const char SSAGEN_header[];

// The text a module begins with: with improve, the target lines of
// SSATARGET_header and a blank line, then SSAGEN_header and a blank line.
std::string SSAGEN_moduleStart(bool improve);

// Starts the label counter past maxLabel, the largest label number of the
// instruction file input, which holds that many functions; ends the program
// with status 255 when no room is left for their entry labels.
void SSAGEN_startLabels(long maxLabel, long functions, const std::string &input);

// Checks the instructions of function fn (ending the program with status
// 255 and one line when they are malformed), converts them to SSA form and
// appends the function to module, improved by the passes of ssaopt.h when
// improve is set; with dump, also its liveness report, interference graph
// and SSA instructions (as the conversion gives them) to report.
void SSAGEN_convertFunction(const std::string &fn, AS_instrList instrs, bool dump,
                            std::string &module, std::string &report, bool improve = true);

// The functions SSAGEN_convertAll converts. read(k, name) gives function
// k's instructions and sets its name; it is called on the thread that
// converts the function, with that thread's temporaries and labels, and
// once, unless marked is null: then it may be called again on the calling
// thread when the instructions hold the byte 1 (which every relocatable
// name begins with). marked(k), when set, tells that before reading.
// forget(k), when set, is called once function k is converted, on the same
// thread, to give back what read(k) needed.
struct SSAGEN_functions {
  size_t count = 0;
  std::function<AS_instrList(size_t k, std::string &name)> read;
  std::function<bool(size_t k)> marked;
  std::function<void(size_t k)> forget;
};

// Converts the functions as SSAGEN_convertFunction does one after another
// (the label counter set by SSAGEN_startLabels, the temporary counter as it
// stands), appending each one's text to pieces as a piece of its own. The
// work is spread over U_workerCount() threads; what comes out, messages
// and statuses included, is what the conversion one after another gives.
void SSAGEN_convertAll(const SSAGEN_functions &functions, bool improve, std::vector<std::string> &pieces);
// The same, handing each text in order to take as soon as it is final.
void SSAGEN_convertAll(const SSAGEN_functions &functions, bool improve,
                       const std::function<void(std::string &&text)> &take);

// The same for functions that become known one by one (functions.count is
// not read): add() makes the next one known, and a worker may convert it at
// once; finish() appends every text to pieces as SSAGEN_convertAll does,
// with the counters as they stand then. stop() (before ending the run in
// another way) waits for the conversions in progress.
class SSAGEN_conversion {
 public:
  SSAGEN_conversion(const SSAGEN_functions &functions, bool improve);
  ~SSAGEN_conversion();
  void add();
  void stop();
  void finish(std::vector<std::string> &pieces);
  // finish() handing each text, in order, to take as soon as it is final
  // (numbered on the calling thread, while the workers convert the rest).
  void finish(const std::function<void(std::string &&text)> &take);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Sees each function as it is converted (to draw its graphs). The
// instructions are the conversion's own: a watcher reads them and keeps
// copies of what it needs, since they change and are given back afterwards.
class SSAGEN_watcher {
 public:
  virtual ~SSAGEN_watcher() = default;
  // Before renaming: the instructions in block order, the entry block
  // first, and their flow nodes with liveness (at least the live-in sets
  // where blocks begin).
  virtual void beforeSSA(const std::string &fn, AS_instrList instrs, G_nodeList flowNodes) = 0;
  // After renaming: the instructions as they go into the module.
  virtual void afterSSA(const std::string &fn, AS_instrList ssa) = 0;
};

// Makes w the watcher of every conversion from now on (null: none) and
// returns the one it replaces.
SSAGEN_watcher *SSAGEN_watch(SSAGEN_watcher *w);

// The whole ssagen run for base name base; returns the exit status. With
// dot, B.7.dot gets every function's flow graph in Graphviz form as well;
// without improve, B.7.ssa is the module as the conversion gives it.
int SSAGEN_run(const std::string &base, bool dump, bool dot = false, bool improve = true);
