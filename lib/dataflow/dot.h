// Graphviz drawings of a function: its flow graph of basic blocks (a node
// per block with its label and instructions, phis set apart, and the
// temporaries live on entry to and on exit from the block; true and false
// edges of a conditional branch told apart) and its interference graph.
#pragma once

#include <string>
#include <vector>

#include "codegen/assem.h"
#include "dataflow/ssagen.h"
#include "support/graph.h"

// Text as a DOT quoted string: "..." with '"' and '\' escaped, and every
// line end written as an escaped line end.
std::string DOT_quote(const std::string &text);

// Text made safe inside an HTML-like DOT label: &, <, >, " and ' as entities,
// and control characters dropped.
std::string DOT_htmlText(const std::string &text);

// One basic block as drawn.
struct DOT_block {
  std::string label;
  std::vector<std::string> phis;  // the phi instructions at its top
  std::vector<std::string> body;  // the instructions after its label, the branch last
  // The labels the block branches to, with 'T' or 'F' for the two targets
  // of a conditional branch and ' ' for any other.
  std::vector<std::pair<std::string, char>> succs;
  std::vector<std::string> liveIn, liveOut;  // temporaries, as %rN
};

// Cuts the instructions of one function (from its first label, without the
// define line and closing brace) into blocks at its labels.
std::vector<DOT_block> DOT_cutBlocks(AS_instrList instrs);

// The digraph of a function's blocks: its name as the graph's name, title
// on top, a node per block. Live sets are shown when withLive.
std::string DOT_flowGraph(const std::string &fn, const std::string &title,
                          const std::vector<DOT_block> &blocks, bool withLive);

// The undirected graph of interferences among the nodes of Create_ig.
std::string DOT_interference(const std::string &fn, G_nodeList igNodes);

// The drawings of one converted function.
struct DOT_drawings {
  std::string name;
  std::string after;         // the blocks in SSA form, with the live sets
  std::string before;        // the blocks before renaming, with the live sets
  std::string interference;  // the interference graph before renaming
};

// While it lives, watches every conversion and keeps the drawings of each
// function: the SSA form only (what B.7.dot holds), or with all three also
// the flow graph before renaming and the interference graph.
class DOT_recorder : public SSAGEN_watcher {
 public:
  explicit DOT_recorder(bool all = false);
  ~DOT_recorder() override;
  DOT_recorder(const DOT_recorder &) = delete;
  DOT_recorder &operator=(const DOT_recorder &) = delete;

  void beforeSSA(const std::string &fn, AS_instrList instrs, G_nodeList flowNodes) override;
  void afterSSA(const std::string &fn, AS_instrList ssa) override;

  // The drawings so far, in the order the functions were converted.
  const std::vector<DOT_drawings> &functions() const { return functions_; }
  // Every function's SSA-form digraph, one after the other (B.7.dot).
  std::string text() const;

 private:
  bool all_;
  SSAGEN_watcher *previous_;
  std::vector<DOT_drawings> functions_;
  // The live sets of the function being converted, by block label.
  std::vector<DOT_block> live_;
};
