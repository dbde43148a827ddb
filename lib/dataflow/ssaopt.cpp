// The improvement passes over one function in SSA form. They work on the
// templates of the instructions: a source operand is a placeholder "%`sK"
// that names the K-th temporary of the instruction's src list, and a
// constant that replaces one is written into the template as a literal, the
// src list losing that temporary.
#include "dataflow/ssaopt.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/ptrmap.h"
#include "support/util.h"

namespace {

// Replaces the template of an Oper or Move.
void setAssem(AS_instr i, const std::string &text) {
  char *copy = String(text.c_str());
  if (i->kind == I_OPER) i->u.OPER.assem = copy;
  if (i->kind == I_MOVE) i->u.MOVE.assem = copy;
}

// Replaces the src list of an Oper or Move.
void setSrc(AS_instr i, Temp_tempList src) {
  if (i->kind == I_OPER) i->u.OPER.src = src;
  if (i->kind == I_MOVE) i->u.MOVE.src = src;
}

// The one temporary an instruction defines, or null when it defines none or
// several.
Temp_temp soleDst(AS_instr i) {
  Temp_tempList d = AS_dstOf(i);
  return d != nullptr && d->tail == nullptr ? d->head : nullptr;
}

// The src temporaries of an instruction, put into v (whose room is kept).
void srcVector(AS_instr i, std::vector<Temp_temp> &v) {
  v.clear();
  for (Temp_tempList l = AS_srcOf(i); l != nullptr; l = l->tail) v.push_back(l->head);
}

// The k-th src temporary of an instruction, or null when it has fewer.
Temp_temp srcAt(AS_instr i, long k) {
  Temp_tempList l = AS_srcOf(i);
  for (; l != nullptr && k > 0; k--) l = l->tail;
  return l != nullptr && k == 0 ? l->head : nullptr;
}

// A temporary list of the temporaries of v.
Temp_tempList toList(const std::vector<Temp_temp> &v) {
  Temp_tempList l = nullptr;
  for (auto it = v.rbegin(); it != v.rend(); ++it) l = Temp_TempList(*it, l);
  return l;
}

// The instructions of a list as a vector.
std::vector<AS_instr> toVector(AS_instrList code) {
  std::vector<AS_instr> v;
  for (; code != nullptr; code = code->tail) v.push_back(code->head);
  return v;
}

// The placeholder number of an operand text "%`sK", or -1 when the text is
// not exactly one placeholder.
long placeholder(std::string_view text) {
  if (text.size() < 4 || text.compare(0, 3, "%`s") != 0) return -1;
  long k = 0;
  for (size_t i = 3; i < text.size(); i++) {
    if (text[i] < '0' || text[i] > '9' || k > 100000000) return -1;
    k = k * 10 + (text[i] - '0');
  }
  return k;
}

// Whether text is a decimal integer literal that fits in 64 bits.
bool isIntLiteral(std::string_view text) {
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.size() - i > 19) return false;
  for (size_t j = i; j < text.size(); j++)
    if (text[j] < '0' || text[j] > '9') return false;
  errno = 0;
  strtoll(text.data(), nullptr, 10);  // stops where the digits end
  return errno == 0;
}

// Whether text is a decimal float literal: digits with an optional sign,
// fraction and exponent.
bool isFloatLiteral(std::string_view text) {
  size_t i = 0, n = text.size();
  if (i < n && text[i] == '-') i++;
  size_t digits = i;
  while (i < n && text[i] >= '0' && text[i] <= '9') i++;
  if (i == digits) return false;
  if (i < n && text[i] == '.') {
    i++;
    while (i < n && text[i] >= '0' && text[i] <= '9') i++;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    if (i < n && (text[i] == '+' || text[i] == '-')) i++;
    size_t exp = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') i++;
    if (i == exp) return false;
  }
  return i == n;
}

// A two-operand instruction "%`d0 = OP TYPE A, B", each operand a
// placeholder or a literal; the parts are views of the template.
struct Binop {
  std::string_view op, type, a, b;
};

// Whether an operand text is a placeholder or a literal: no spaces, commas,
// backquotes other than a placeholder's, or line ends.
bool isOperandText(std::string_view text) {
  if (text.empty()) return false;
  if (placeholder(text) >= 0) return true;
  for (char c : text)
    if (c == ' ' || c == ',' || c == '`' || c == '\n' || c == '\r' || c == '%' || c == '[') return false;
  return true;
}

// Reads a template of the binop form; false when it is not one. The
// template is read once, from left to right.
bool parseBinop(const char *assem, Binop &out) {
  if (assem == nullptr || strncmp(assem, "%`d0 = ", 7) != 0) return false;
  const char *p = assem + 7;
  const char *op = p;
  while (*p >= 'a' && *p <= 'z') p++;
  if (*p != ' ') return false;
  out.op = std::string_view(op, static_cast<size_t>(p - op));
  p++;
  if (strncmp(p, "i64 ", 4) == 0) {
    out.type = std::string_view(p, 3);
    p += 4;
  } else if (strncmp(p, "double ", 7) == 0) {
    out.type = std::string_view(p, 6);
    p += 7;
  } else {
    return false;
  }
  const char *a = p;
  while (*p != '\0' && !(p[0] == ',' && p[1] == ' ')) p++;
  if (*p == '\0') return false;
  out.a = std::string_view(a, static_cast<size_t>(p - a));
  out.b = std::string_view(p + 2);
  return isOperandText(out.a) && isOperandText(out.b);
}

// The value an operand stands for: a temporary, or a literal. A literal is
// a view of a template (templates stay in place while the passes run: one
// that is replaced is not given back) or of a constant string.
struct Value {
  Temp_temp temp = nullptr;
  std::string_view literal;
  bool operator==(const Value &o) const { return temp == o.temp && literal == o.literal; }
};

// What a definition makes of its operands, when it only passes one on: the
// value of a copy or a constant. False for anything else.
bool passedValue(AS_instr i, Value &out) {
  if (soleDst(i) == nullptr) return false;
  Binop b;
  if (!parseBinop(AS_assemOf(i), b)) return false;
  long k = placeholder(b.a);
  Temp_temp s = k >= 0 ? srcAt(i, k) : nullptr;
  if (b.op == "add" && b.type == "i64" && b.b == "0") {
    if (s != nullptr) {
      out = Value{s, {}};
      return true;
    }
    if (k < 0 && isIntLiteral(b.a)) {
      out = Value{nullptr, b.a};
      return true;
    }
  }
  if (b.op == "fadd" && b.type == "double") {
    // x + -0.0 is x for every x; a + 0.0 is a except that -0.0 gives +0.0.
    if (b.b == "-0.0" && s != nullptr) {
      out = Value{s, {}};
      return true;
    }
    if (b.b == "0.0" && k < 0 && isFloatLiteral(b.a)) {
      double v = strtod(b.a.data(), nullptr);  // stops at the comma
      out = Value{nullptr, v == 0.0 ? std::string_view("0.0") : b.a};
      return true;
    }
  }
  return false;
}

// Whether the template is a phi.
bool isPhi(const char *assem) {
  return assem != nullptr && (strncmp(assem, "%`d0 = phi i64 ", 15) == 0 ||
                              strncmp(assem, "%`d0 = phi double ", 18) == 0);
}

// The operand texts of a phi "[A,%L],[B,%M]...", in order; false when the
// template is not of that form.
bool phiOperands(const char *assem, std::vector<std::string_view> &out) {
  const char *p = strchr(assem + 7, ' ');  // after "phi"
  if (p == nullptr || (p = strchr(p + 1, ' ')) == nullptr) return false;
  p++;
  out.clear();
  while (*p != '\0') {
    if (*p != '[') return false;
    const char *comma = strchr(p, ',');
    const char *close = comma != nullptr ? strchr(comma, ']') : nullptr;
    if (close == nullptr) return false;
    std::string_view operand(p + 1, static_cast<size_t>(comma - (p + 1)));
    if (!isOperandText(operand)) return false;
    out.push_back(operand);
    p = close + 1;
    if (*p == ',') p++;
  }
  return !out.empty();
}

// Calls visit(k, at, end) for every placeholder "`sK" of the template, at
// the index of its backquote, end just past its digits, reading the
// template as the formatter does ("``" is a backquote).
template <typename Visit>
void forEachSrcPlaceholder(std::string_view text, Visit visit) {
  for (size_t p = 0; p < text.size(); p++) {
    if (text[p] != '`' || p + 1 >= text.size()) continue;
    if (text[p + 1] != 's') {
      p++;  // "``", or a letter the formatter drops with its backquote
      continue;
    }
    size_t q = p + 2;
    long k = 0;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9') k = std::min(k * 10 + (text[q++] - '0'), 1L << 30);
    if (q == p + 2) continue;
    visit(k, p, q);
    p = q - 1;
  }
}

// For each of the first count src positions, whether a literal may take its
// place: it is used, and every use is "%`sK" after a type ("i64 %`sK",
// "double %`sK"), as a phi operand ("[%`sK"), or as the second operand of a
// two-operand instruction.
void literalPlaces(const char *assem, size_t count, std::vector<char> &used, std::vector<char> &misfit) {
  Binop b;
  bool twoOperands = parseBinop(assem, b) || strncmp(assem, "%`d0 = icmp ", 12) == 0 ||
                     strncmp(assem, "%`d0 = fcmp ", 12) == 0;
  used.assign(count, 0);
  misfit.assign(count, 0);
  std::string_view text(assem);
  forEachSrcPlaceholder(text, [&](long k, size_t at, size_t end) {
    if (k >= static_cast<long>(count)) return;
    used[k] = 1;
    std::string_view before = text.substr(0, at);
    auto endsWith = [&](std::string_view s) {
      return before.size() >= s.size() && before.substr(before.size() - s.size()) == s;
    };
    bool fits = endsWith("i64 %") || endsWith("double %") || endsWith("[%") ||
                (twoOperands && endsWith(", %") && end == text.size());
    if (!fits) misfit[k] = 1;
  });
  for (size_t k = 0; k < count; k++) used[k] = used[k] && !misfit[k];
}

// The template with each placeholder k that has a literal (literals[k] not
// null) replaced by it, together with the '%' before it, and the others
// renumbered to count only the src positions that stay.
std::string substitute(const char *assem, const std::vector<const std::string_view *> &literals) {
  std::vector<long> index(literals.size());
  long kept = 0;
  for (size_t k = 0; k < literals.size(); k++) index[k] = literals[k] != nullptr ? -1 : kept++;
  std::string_view text(assem);
  std::string out;
  size_t copied = 0;
  forEachSrcPlaceholder(text, [&](long k, size_t at, size_t end) {
    if (k >= static_cast<long>(literals.size())) return;  // names nothing; left as it is
    out.append(text.substr(copied, at - copied));
    if (literals[k] != nullptr) {
      out.pop_back();  // the '%' literalPlaces found there
      out += *literals[k];
    } else {
      out += "`s";
      out += std::to_string(index[k]);
    }
    copied = end;
  });
  out.append(text.substr(copied));
  return out;
}

// Values a temporary stands for, followed to the end of the chain.
class Replacements {
 public:
  // Room for about n replacements.
  explicit Replacements(size_t n) { map_.reserve(n); }

  // Records that t stands for v.
  void set(Temp_temp t, const Value &v) {
    Entry &e = map_[t];
    e.value = v;
    e.live = true;
  }

  // Records that t stands for v, as one of the first replacements, the ones
  // breakCycles looks at.
  void setFirst(Temp_temp t, const Value &v) {
    set(t, v);
    log_.emplace_back(t, v);
  }

  // Whether t has a replacement.
  bool has(Temp_temp t) const {
    const Entry *e = map_.find(t);
    return e != nullptr && e->live;
  }

  // Drops every replacement that belongs to a cycle of temporaries standing
  // for each other (possible only in blocks nothing reaches).
  void breakCycles() {
    if (!hasCycle()) return;
    // Which replacement of a cycle goes depends on where the walk enters
    // it, so the walk is made in the order the records were first kept in.
    std::unordered_map<Temp_temp, Value> order;
    for (auto &[t, v] : log_) order[t] = v;
    std::unordered_map<Temp_temp, int> state;  // 1: on the current chain, 2: done
    std::vector<Temp_temp> closing;
    for (auto &entry : order) {
      std::vector<Temp_temp> chain;
      Temp_temp t = entry.first;
      while (t != nullptr && state[t] == 0) {
        state[t] = 1;
        chain.push_back(t);
        auto it = order.find(t);
        t = it != order.end() ? it->second.temp : nullptr;
      }
      // t closes a cycle: its replacement goes, so the chain ends at t.
      if (t != nullptr && state[t] == 1) closing.push_back(t);
      for (Temp_temp c : chain) state[c] = 2;
    }
    for (Temp_temp t : closing) map_[t].live = false;
  }

  // What t stands for in the end: a literal, or a temporary without a
  // replacement. The chain is shortened on the way.
  Value find(Temp_temp t) {
    Value v{t, {}};
    Entry *e = map_.find(t);
    if (e == nullptr || !e->live) return v;
    chain_.clear();
    while (e != nullptr && e->live) {
      chain_.push_back(e);
      v = e->value;
      if (v.temp == nullptr) break;
      e = map_.find(v.temp);
    }
    for (Entry *c : chain_) c->value = v;
    return v;
  }

 private:
  // A replacement; one dropped by breakCycles is no longer live.
  struct Entry {
    Value value;
    bool live = false;
  };

  // Whether a chain of the first replacements comes back to itself.
  bool hasCycle() {
    U_PtrMap<Temp_temp, char> state;  // 1: on the current chain, 2: done
    state.reserve(2 * log_.size());  // every key and what it stands for
    std::vector<Temp_temp> chain;
    for (auto &[first, v] : log_) {
      chain.clear();
      Temp_temp t = first;
      while (t != nullptr && state[t] == 0) {
        state[t] = 1;
        chain.push_back(t);
        const Entry *e = map_.find(t);
        t = e != nullptr ? e->value.temp : nullptr;
      }
      if (t != nullptr && state[t] == 1) return true;
      for (Temp_temp c : chain) state[c] = 2;
    }
    return false;
  }

  U_PtrMap<Temp_temp, Entry> map_;
  std::vector<std::pair<Temp_temp, Value>> log_;
  std::vector<Entry *> chain_;
};

// Whether the instruction is a definition without effects that may go when
// nothing uses its value.
bool isRemovable(AS_instr i) {
  if (soleDst(i) == nullptr) return false;
  const char *assem = AS_assemOf(i);
  // Every removable template begins "%`d0 = " and is one line.
  if (assem == nullptr || strncmp(assem, "%`d0 = ", 7) != 0 || strpbrk(assem, "\n\r") != nullptr) return false;
  if (isPhi(assem)) return true;
  Binop b;
  if (parseBinop(assem, b)) {
    static const char *const pure[] = {"add", "sub", "mul", "and", "or", "fadd", "fsub", "fmul", "fdiv"};
    for (const char *op : pure)
      if (b.op == op) return true;
  }
  static const std::string_view kinds[] = {"icmp ", "fcmp ", "sitofp ", "fptosi ", "inttoptr ", "ptrtoint ",
                                           "getelementptr i8, "};
  std::string_view rest(assem + 7);
  for (std::string_view kind : kinds)
    if (rest.substr(0, kind.size()) == kind) return true;
  return false;
}

// Whether the template is exactly "%`d0 = inttoptr i64 %`s0 to i64*".
bool isAddressCast(AS_instr i) {
  const char *assem = AS_assemOf(i);
  return soleDst(i) != nullptr && assem != nullptr &&
         strcmp(assem, "%`d0 = inttoptr i64 %`s0 to i64*") == 0 && AS_srcOf(i) != nullptr;
}

}  // namespace

// Float Moves become exact copies.
void SSAOPT_exactCopies(AS_instrList code) {
  for (; code != nullptr; code = code->tail) {
    AS_instr i = code->head;
    if (i->kind == I_MOVE && strcmp(i->u.MOVE.assem, "%`d0 = fadd double %`s0, 0.0") == 0)
      setAssem(i, "%`d0 = fadd double %`s0, -0.0");
  }
}

// Copies, constants and phis of one value, propagated into their uses.
void SSAOPT_propagate(AS_instrList list) {
  std::vector<AS_instr> code = toVector(list);
  Replacements repl(code.size());
  for (AS_instr i : code) {
    Value v;
    if (passedValue(i, v) && v.temp != soleDst(i)) repl.setFirst(soleDst(i), v);
  }
  repl.breakCycles();

  // Phis of one value: each phi is looked at once, and again when a phi it
  // reads turns out to stand for another value.
  std::vector<size_t> work;
  U_PtrMap<Temp_temp, std::vector<size_t>> phiUsers;  // by the temporary read in the end
  std::vector<Temp_temp> src;
  for (size_t n = 0; n < code.size(); n++) {
    if (!isPhi(AS_assemOf(code[n])) || soleDst(code[n]) == nullptr) continue;
    work.push_back(n);
    srcVector(code[n], src);
    for (Temp_temp s : src) {
      Value v = repl.find(s);
      if (v.temp != nullptr) phiUsers[v.temp].push_back(n);
    }
  }
  std::vector<std::string_view> operands;
  std::vector<size_t> moved;
  while (!work.empty()) {
    size_t n = work.back();
    work.pop_back();
    AS_instr phi = code[n];
    Temp_temp self = soleDst(phi);
    if (repl.has(self) || !phiOperands(AS_assemOf(phi), operands)) continue;
    srcVector(phi, src);
    Value only;
    bool first = true, single = true;
    for (std::string_view text : operands) {
      long k = placeholder(text);
      Value v = k < 0 ? Value{nullptr, text}
                      : k < static_cast<long>(src.size()) ? repl.find(src[k]) : Value{};
      if (k >= static_cast<long>(src.size())) single = false;
      if (v.temp == self) continue;
      if (first) only = v;
      else if (!(v == only)) single = false;
      first = false;
    }
    if (!single || first) continue;
    repl.set(self, only);
    // Whatever read the phi now reads its value (a phi's users are taken
    // once: the list left behind is empty).
    std::vector<size_t> *users = phiUsers.find(self);
    if (users == nullptr) continue;
    moved.clear();
    std::swap(moved, *users);
    work.insert(work.end(), moved.begin(), moved.end());
    if (only.temp != nullptr) {
      std::vector<size_t> &to = phiUsers[only.temp];
      if (to.size() < moved.size()) std::swap(to, moved);
      to.insert(to.end(), moved.begin(), moved.end());
    }
  }

  // Every operand reads what it stands for in the end: another temporary,
  // or a literal where the template has room for one.
  std::vector<const std::string_view *> literals;
  std::vector<Value> values;
  std::vector<char> places, misfit;
  std::vector<Temp_temp> kept;
  for (AS_instr i : code) {
    if (i->kind == I_LABEL || AS_srcOf(i) == nullptr) continue;
    srcVector(i, src);
    literals.assign(src.size(), nullptr);
    values.resize(src.size());
    bool renamed = false, anyLiteral = false;
    for (size_t k = 0; k < src.size(); k++) {
      values[k] = repl.find(src[k]);
      if (values[k].temp != nullptr) {
        renamed |= values[k].temp != src[k];
        src[k] = values[k].temp;
      } else {
        anyLiteral = true;
      }
    }
    if (anyLiteral) {
      literalPlaces(AS_assemOf(i), src.size(), places, misfit);
      anyLiteral = false;
      for (size_t k = 0; k < src.size(); k++)
        if (values[k].temp == nullptr && places[k]) {
          literals[k] = &values[k].literal;
          anyLiteral = true;
        }
    }
    if (anyLiteral) {
      setAssem(i, substitute(AS_assemOf(i), literals));
      kept.clear();
      for (size_t k = 0; k < src.size(); k++)
        if (literals[k] == nullptr) kept.push_back(src[k]);
      std::swap(src, kept);
    }
    if (renamed || anyLiteral) setSrc(i, toList(src));
  }
}

// Definitions nothing needs, removed.
AS_instrList SSAOPT_removeDead(AS_instrList list) {
  std::vector<AS_instr> code = toVector(list);
  U_PtrMap<Temp_temp, size_t> defOf;
  defOf.reserve(code.size());
  std::vector<char> removable(code.size(), 0);
  for (size_t n = 0; n < code.size(); n++)
    if ((removable[n] = isRemovable(code[n]))) defOf[soleDst(code[n])] = n;
  std::vector<char> live(code.size(), 0);
  std::vector<Temp_temp> work;
  for (size_t n = 0; n < code.size(); n++) {
    if (removable[n]) continue;
    live[n] = 1;
    for (Temp_tempList s = AS_srcOf(code[n]); s != nullptr; s = s->tail) work.push_back(s->head);
  }
  while (!work.empty()) {
    Temp_temp t = work.back();
    work.pop_back();
    const size_t *def = defOf.find(t);
    if (def == nullptr || live[*def]) continue;
    live[*def] = 1;
    for (Temp_tempList s = AS_srcOf(code[*def]); s != nullptr; s = s->tail) work.push_back(s->head);
  }
  AS_instrList head = nullptr, *tail = &head;
  for (size_t n = 0; n < code.size(); n++) {
    if (!live[n]) continue;
    *tail = AS_InstrList(code[n], nullptr);
    tail = &(*tail)->tail;
  }
  return head;
}

// Sums used only as addresses, made pointers.
void SSAOPT_addresses(AS_instrList list) {
  std::vector<AS_instr> code = toVector(list);
  // Per temporary: how often it is read, the address casts among those (as
  // a list of instruction numbers in castList, -1 ending it), and where it
  // is defined.
  struct Uses {
    size_t reads = 0, casts = 0;
    long firstCast = -1, lastCast = -1;
    long def = -1;
  };
  U_PtrMap<Temp_temp, Uses> uses;
  uses.reserve(code.size());
  std::vector<long> castNext(code.size(), -1);
  for (size_t n = 0; n < code.size(); n++) {
    if (Temp_temp d = soleDst(code[n])) uses[d].def = static_cast<long>(n);
    for (Temp_tempList s = AS_srcOf(code[n]); s != nullptr; s = s->tail) uses[s->head].reads++;
    if (isAddressCast(code[n])) {
      Uses &u = uses[AS_srcOf(code[n])->head];
      if (u.lastCast >= 0) castNext[u.lastCast] = static_cast<long>(n);
      else u.firstCast = static_cast<long>(n);
      u.lastCast = static_cast<long>(n);
      u.casts++;
    }
  }
  // Whether t is a product (an index scaled to bytes), which makes a poor
  // base.
  auto isProduct = [&](Temp_temp t) {
    const Uses *u = uses.find(t);
    Binop b;
    return u != nullptr && u->def >= 0 && parseBinop(AS_assemOf(code[u->def]), b) && b.op == "mul";
  };
  for (size_t n = 0; n < code.size(); n++) {
    AS_instr sum = code[n];
    Temp_temp a = soleDst(sum);
    if (a == nullptr) continue;
    const Uses *u = uses.find(a);
    if (u == nullptr || u->casts == 0 || u->casts != u->reads) continue;
    Binop b;
    if (!parseBinop(AS_assemOf(sum), b) || b.op != "add" || b.type != "i64") continue;
    long ka = placeholder(b.a), kb = placeholder(b.b);
    Temp_temp sa = ka >= 0 ? srcAt(sum, ka) : nullptr, sb = kb >= 0 ? srcAt(sum, kb) : nullptr;
    if ((ka >= 0 && sa == nullptr) || (kb >= 0 && sb == nullptr) || (ka < 0 && kb < 0)) continue;
    // The base is a temporary; the offset the other operand.
    bool swap = ka < 0 || (kb >= 0 && isProduct(sa) && !isProduct(sb));
    Temp_temp base = swap ? sb : sa;
    long koff = swap ? ka : kb;
    Temp_temp off = swap ? sa : sb;
    std::string offText(swap ? b.a : b.b);
    setAssem(sum, "%`d0 = inttoptr i64 %`s0 to ptr");
    setSrc(sum, Temp_TempList(base, nullptr));
    for (long c = u->firstCast; c >= 0; c = castNext[c]) {
      AS_instr cast = code[c];
      if (koff >= 0) {
        setAssem(cast, "%`d0 = getelementptr i8, ptr %`s0, i64 %`s1");
        setSrc(cast, Temp_TempList(a, Temp_TempList(off, nullptr)));
      } else {
        setAssem(cast, "%`d0 = getelementptr i8, ptr %`s0, i64 " + offText);
        setSrc(cast, Temp_TempList(a, nullptr));
      }
    }
  }
}

// The passes in order.
AS_instrList SSAOPT_improve(AS_instrList code) {
  SSAOPT_exactCopies(code);
  SSAOPT_propagate(code);
  code = SSAOPT_removeDead(code);
  SSAOPT_addresses(code);
  return code;
}

// main keeps its linkage; every other function becomes internal.
AS_instr SSAOPT_linkage(AS_instr define) {
  const char *assem = AS_assemOf(define);
  if (define->kind != I_OPER || assem == nullptr || strncmp(assem, "define ", 7) != 0) return define;
  const char *at = strchr(assem, '@');
  if (at == nullptr || strncmp(at, "@main(", 6) == 0) return define;
  std::string text = std::string("define internal ") + (assem + 7);
  return AS_Oper(String(text.c_str()), define->u.OPER.dst, define->u.OPER.src, define->u.OPER.jumps);
}
