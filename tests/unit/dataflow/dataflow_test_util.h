// Small builders for instruction lists and blocks in the dataflow tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/assem.h"
#include "codegen/assemblock.h"
#include "codegen/bg.h"
#include "dataflow/flowgraph.h"
#include "dataflow/liveness.h"
#include "support/util.h"

namespace dft {

// Temporary n of the given type.
inline Temp_temp tmp(int n, T_type type = T_int) { return Temp_namedtemp(n, type); }

// A temporary list of the given temporaries.
inline Temp_tempList tl(std::vector<Temp_temp> ts) {
  Temp_tempList l = nullptr;
  for (auto it = ts.rbegin(); it != ts.rend(); ++it) l = Temp_TempList(*it, l);
  return l;
}

inline Temp_label lab(const std::string &name) { return Temp_namedlabel(String(name.c_str())); }

// A Label instruction "NAME:".
inline AS_instr label(const std::string &name) {
  return AS_Label(String((name + ":").c_str()), lab(name));
}

// An Oper without jumps.
inline AS_instr op(const char *assem, std::vector<Temp_temp> dst, std::vector<Temp_temp> src) {
  return AS_Oper(String(assem), tl(dst), tl(src), nullptr);
}

// A Move copy of src into dst.
inline AS_instr move(Temp_temp dst, Temp_temp src) {
  return AS_Move(String("%`d0 = add i64 %`s0, 0"), tl({dst}), tl({src}));
}

// An unconditional branch.
inline AS_instr br(const std::string &target) {
  return AS_Oper(String("br label %`j0"), nullptr, nullptr,
                 AS_Targets(Temp_LabelList(lab(target), nullptr)));
}

// A conditional branch on c.
inline AS_instr cbr(Temp_temp c, const std::string &t, const std::string &f) {
  return AS_Oper(String("br i1 %`s0, label %`j0, label %`j1"), nullptr, tl({c}),
                 AS_Targets(Temp_LabelList(lab(t), Temp_LabelList(lab(f), nullptr))));
}

// A return of v, jumping to a label that no instruction defines.
inline AS_instr ret(Temp_temp v, const std::string &z) {
  return AS_Oper(String("ret i64 %`s0"), nullptr, tl({v}),
                 AS_Targets(Temp_LabelList(lab(z), nullptr)));
}

// A fresh list of the instructions.
inline AS_instrList il(std::vector<AS_instr> is) {
  AS_instrList l = nullptr;
  for (auto it = is.rbegin(); it != is.rend(); ++it) l = AS_InstrList(*it, l);
  return l;
}

// The list as formatted lines.
inline std::vector<std::string> lines(AS_instrList l) {
  std::vector<std::string> out;
  for (; l != nullptr; l = l->tail) out.push_back(AS_formatText(l->head, Temp_name()));
  return out;
}

// The nodes of a list as a vector.
inline std::vector<G_node> nodeVec(G_nodeList l) {
  std::vector<G_node> v;
  for (; l != nullptr; l = l->tail) v.push_back(l->head);
  return v;
}

// Names of a temporary list ("101 102").
inline std::string names(Temp_tempList l) {
  std::string s;
  for (; l != nullptr; l = l->tail) {
    if (!s.empty()) s += ' ';
    s += Temp_look(Temp_name(), l->head);
  }
  return s;
}

// A function given as blocks: its block graph, and the flow graph over the
// blocks' instructions in block order with liveness computed.
struct Function {
  AS_blockList blocks = nullptr;
  G_nodeList blockNodes = nullptr;
  G_nodeList flowNodes = nullptr;

  explicit Function(std::vector<std::vector<AS_instr>> bs) {
    AS_blockList last = nullptr;
    for (auto &b : bs) {
      AS_blockList cell = AS_BlockList(AS_Block(il(b)), nullptr);
      if (last == nullptr) blocks = cell; else last->tail = cell;
      last = cell;
    }
    blockNodes = Create_bg(blocks);
    flowNodes = Liveness(G_nodes(FG_AssemFlowGraph(flowList())));
  }

  // A fresh list of every block's instructions, in block order.
  AS_instrList flowList() const {
    std::vector<AS_instr> all;
    for (AS_blockList b = blocks; b != nullptr; b = b->tail)
      for (AS_instrList l = b->head->instrs; l != nullptr; l = l->tail) all.push_back(l->head);
    return il(all);
  }
};

// Everything written to a scratch stream by write.
template <typename F> std::string captured(F write) {
  FILE *f = tmpfile();
  write(f);
  std::string s;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
  fclose(f);
  return s;
}

}  // namespace dft
