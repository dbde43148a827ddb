// Graphviz drawings of flow graphs and interference graphs. Block nodes
// carry HTML-like labels (a table: the label, the phis on a tinted row, the
// other instructions, the live sets); every piece of instruction text is
// escaped, and bytes that are not UTF-8 are replaced, so that Graphviz reads
// any function without a warning.
#include "dataflow/dot.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "dataflow/flowgraph.h"
#include "dataflow/ig.h"
#include "dataflow/liveness.h"
#include "dataflow/ssa.h"
#include "support/temp.h"
#include "support/utf8.h"

namespace {

// The temporary as the instructions show it.
std::string tempText(Temp_temp t) {
  const char *name = Temp_look(Temp_name(), t);
  return std::string("%r") + (name != nullptr ? name : std::to_string(t->num).c_str());
}

// The temporaries of a list, in increasing number, without repeats.
std::vector<Temp_temp> sortedTemps(Temp_tempList list) {
  std::vector<Temp_temp> temps;
  for (; list != nullptr; list = list->tail) temps.push_back(list->head);
  std::sort(temps.begin(), temps.end(), [](Temp_temp a, Temp_temp b) { return a->num < b->num; });
  temps.erase(std::unique(temps.begin(), temps.end()), temps.end());
  return temps;
}

// The lines of an HTML-like label cell: each line escaped, joined by breaks.
std::string cellLines(const std::vector<std::string> &lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i > 0) out += "<BR/>";
    out += lines[i].empty() ? " " : DOT_htmlText(lines[i]);
  }
  return out;
}

// A live set as lines of at most eight temporaries, the first led by what.
std::vector<std::string> liveLines(const char *what, const std::vector<std::string> &temps) {
  std::vector<std::string> lines;
  std::string line = what;
  size_t onLine = 0;
  for (const std::string &t : temps) {
    if (onLine == 8) {
      lines.push_back(line);
      line = "    ";
      onLine = 0;
    }
    line += ' ';
    line += t;
    onLine++;
  }
  lines.push_back(line);
  return lines;
}

// The HTML-like label of one block node.
std::string blockLabel(const DOT_block &b, bool withLive) {
  std::string out = "<<TABLE BORDER=\"0\" CELLBORDER=\"1\" CELLSPACING=\"0\" CELLPADDING=\"3\">";
  out += "<TR><TD ALIGN=\"LEFT\" BGCOLOR=\"#dde6f0\"><B>" + DOT_htmlText(b.label) + "</B></TD></TR>";
  if (!b.phis.empty())
    out += "<TR><TD ALIGN=\"LEFT\" BALIGN=\"LEFT\" BGCOLOR=\"#fff0b3\">" + cellLines(b.phis) + "</TD></TR>";
  if (!b.body.empty())
    out += "<TR><TD ALIGN=\"LEFT\" BALIGN=\"LEFT\">" + cellLines(b.body) + "</TD></TR>";
  if (withLive) {
    std::vector<std::string> lines = liveLines("live in:", b.liveIn);
    std::vector<std::string> out2 = liveLines("live out:", b.liveOut);
    lines.insert(lines.end(), out2.begin(), out2.end());
    out += "<TR><TD ALIGN=\"LEFT\" BALIGN=\"LEFT\"><FONT COLOR=\"#555555\">" + cellLines(lines) +
           "</FONT></TD></TR>";
  }
  out += "</TABLE>>";
  return out;
}

}  // namespace

// Quotes text for DOT.
std::string DOT_quote(const std::string &text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    size_t n = U_utf8Length(text, i);
    if (n == 0) {
      out += "\xef\xbf\xbd";  // U+FFFD for a byte that is not UTF-8
      i++;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (n == 1 && static_cast<unsigned char>(c) < 0x20) {
      // other control characters are left out
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  out += '"';
  return out;
}

// Escapes text for an HTML-like label.
std::string DOT_htmlText(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    size_t n = U_utf8Length(text, i);
    if (n == 0) {
      out += "&#65533;";
      i++;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (n > 1 || static_cast<unsigned char>(c) >= 0x20) out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

// Cuts a function's instructions into blocks.
std::vector<DOT_block> DOT_cutBlocks(AS_instrList instrs) {
  std::vector<DOT_block> blocks;
  AS_instr last = nullptr;  // the last instruction of the current block
  auto finish = [&]() {
    if (blocks.empty() || last == nullptr || last->kind != I_OPER || last->u.OPER.jumps == nullptr)
      return;
    std::vector<Temp_label> targets;
    for (Temp_labelList l = last->u.OPER.jumps->labels; l != nullptr; l = l->tail)
      if (l->head != nullptr) targets.push_back(l->head);
    bool conditional = targets.size() == 2 && last->u.OPER.assem != nullptr &&
                       strncmp(last->u.OPER.assem, "br i1 ", 6) == 0;
    for (size_t k = 0; k < targets.size(); k++)
      blocks.back().succs.emplace_back(Temp_labelstring(targets[k]),
                                       conditional ? (k == 0 ? 'T' : 'F') : ' ');
  };
  for (AS_instrList l = instrs; l != nullptr; l = l->tail) {
    AS_instr i = l->head;
    if (i->kind == I_LABEL) {
      finish();
      blocks.emplace_back();
      blocks.back().label = Temp_labelstring(i->u.LABEL.label);
      last = nullptr;
      continue;
    }
    if (blocks.empty()) blocks.emplace_back();  // instructions before any label
    std::string text = AS_formatText(i, Temp_name());
    if (isphifunc(i)) blocks.back().phis.push_back(text);
    else blocks.back().body.push_back(text);
    last = i;
  }
  finish();
  return blocks;
}

// The digraph of a function's blocks.
std::string DOT_flowGraph(const std::string &fn, const std::string &title,
                          const std::vector<DOT_block> &blocks, bool withLive) {
  std::string out = "digraph " + DOT_quote(fn) + " {\n";
  // The layout is named: Graphviz keeps the one of an earlier graph of the same input.
  out += "  graph [label=" + DOT_quote(title) + ", labelloc=t, fontname=\"monospace\", layout=dot];\n";
  out += "  node [shape=plaintext, fontname=\"monospace\", fontsize=10];\n";
  out += "  edge [fontname=\"monospace\", fontsize=10];\n";
  std::unordered_set<std::string> known;
  for (const DOT_block &b : blocks) known.insert(b.label);
  for (const DOT_block &b : blocks)
    out += "  " + DOT_quote(b.label) + " [label=" + blockLabel(b, withLive) + "];\n";
  for (const DOT_block &b : blocks)
    for (const auto &[target, kind] : b.succs) {
      if (known.count(target) == 0) continue;  // a target outside the function
      out += "  " + DOT_quote(b.label) + " -> " + DOT_quote(target);
      if (kind == 'T') out += " [label=\"T\", color=\"#1f7a1f\", fontcolor=\"#1f7a1f\"]";
      if (kind == 'F') out += " [label=\"F\", color=\"#b22222\", fontcolor=\"#b22222\", style=dashed]";
      out += ";\n";
    }
  out += "}\n";
  return out;
}

// The undirected graph of interferences.
std::string DOT_interference(const std::string &fn, G_nodeList igNodes) {
  std::string out = "graph " + DOT_quote(fn) + " {\n";
  out += "  graph [label=" + DOT_quote(fn + ": interference graph") +
         ", labelloc=t, fontname=\"monospace\", layout=neato, overlap=false];\n";
  out += "  node [shape=ellipse, fontname=\"monospace\", fontsize=10];\n";
  std::unordered_set<uint64_t> drawn;
  std::string edges;
  for (G_nodeList l = igNodes; l != nullptr; l = l->tail) {
    Temp_temp t = static_cast<Temp_temp>(G_nodeInfo(l->head));
    out += "  " + DOT_quote(tempText(t)) + ";\n";
    for (G_nodeList s = G_succ(l->head); s != nullptr; s = s->tail) {
      Temp_temp u = static_cast<Temp_temp>(G_nodeInfo(s->head));
      if (u == t) continue;
      uint32_t a = static_cast<uint32_t>(std::min(t->num, u->num));
      uint32_t b = static_cast<uint32_t>(std::max(t->num, u->num));
      if (!drawn.insert((static_cast<uint64_t>(a) << 32) | b).second) continue;
      edges += "  " + DOT_quote(tempText(t)) + " -- " + DOT_quote(tempText(u)) + ";\n";
    }
  }
  out += edges;
  out += "}\n";
  return out;
}

// Starts watching the conversions.
DOT_recorder::DOT_recorder(bool all) : all_(all), previous_(SSAGEN_watch(this)) {}

// Stops watching; the watcher before comes back.
DOT_recorder::~DOT_recorder() { SSAGEN_watch(previous_); }

// Keeps the live sets of every block (and, for all drawings, the graphs
// before renaming).
void DOT_recorder::beforeSSA(const std::string &fn, AS_instrList instrs, G_nodeList flowNodes) {
  live_ = DOT_cutBlocks(instrs);
  std::unordered_map<std::string, size_t> at;
  for (size_t k = 0; k < live_.size(); k++) at.emplace(live_[k].label, k);
  std::vector<std::vector<Temp_temp>> in(live_.size());
  for (G_nodeList l = flowNodes; l != nullptr; l = l->tail) {
    AS_instr i = static_cast<AS_instr>(G_nodeInfo(l->head));
    if (i->kind != I_LABEL) continue;
    auto found = at.find(Temp_labelstring(i->u.LABEL.label));
    if (found != at.end()) in[found->second] = sortedTemps(FG_In(l->head));
  }
  for (size_t k = 0; k < live_.size(); k++) {
    // What is live on exit is what is live on entry to a successor.
    std::vector<Temp_temp> out;
    for (const auto &succ : live_[k].succs) {
      auto found = at.find(succ.first);
      if (found != at.end()) out.insert(out.end(), in[found->second].begin(), in[found->second].end());
    }
    std::sort(out.begin(), out.end(), [](Temp_temp a, Temp_temp b) { return a->num < b->num; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    for (Temp_temp t : in[k]) live_[k].liveIn.push_back(tempText(t));
    for (Temp_temp t : out) live_[k].liveOut.push_back(tempText(t));
  }
  functions_.push_back(DOT_drawings{fn, "", "", ""});
  if (!all_) return;
  functions_.back().before = DOT_flowGraph(fn, fn + ": before SSA", live_, true);
  // The interference graph asks for what is live after every instruction:
  // the sets are worked out afresh on a flow graph of its own.
  G_graph fg = FG_AssemFlowGraph(instrs);
  functions_.back().interference = DOT_interference(fn, Create_ig(Liveness_sets(G_nodes(fg))));
}

// Draws the SSA form, with the live sets kept before renaming.
void DOT_recorder::afterSSA(const std::string &fn, AS_instrList ssa) {
  std::vector<DOT_block> blocks = DOT_cutBlocks(ssa);
  std::unordered_map<std::string, const DOT_block *> live;
  for (const DOT_block &b : live_) live.emplace(b.label, &b);
  for (DOT_block &b : blocks) {
    auto found = live.find(b.label);
    if (found == live.end()) continue;
    b.liveIn = found->second->liveIn;
    b.liveOut = found->second->liveOut;
  }
  if (functions_.empty() || functions_.back().name != fn) functions_.push_back(DOT_drawings{fn, "", "", ""});
  functions_.back().after = DOT_flowGraph(fn, fn + ": SSA form (live sets before renaming)", blocks, true);
  live_.clear();
}

// Every function's SSA-form digraph.
std::string DOT_recorder::text() const {
  std::string out;
  for (const DOT_drawings &d : functions_) out += d.after;
  return out;
}
