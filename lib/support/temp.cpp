// Typed temporaries interned by number, labels, their set operations and the
// name map that prints a temporary as its decimal number.
#include "support/temp.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "support/util.h"

namespace {

// Each thread has temporaries and labels of its own: a worker thread
// converts a function apart from the others (see SSAGEN_convertAll).
//
// The counter is wider than a temporary number, so that raising it past the
// largest number cannot overflow; a fresh temporary beyond that range ends
// the program.
thread_local int64_t tempCounter = 100;
thread_local int labelCounter = 0;
thread_local Temp_map nameMap = nullptr;


// The registry: the record of each number made in this run. Numbers below
// kDense are found by index, others (as a file may name) in a hash map.
constexpr int32_t kDense = 1 << 22;

// A worker converting one function after another registers a function's
// records in an open-addressing table instead, emptied for every function
// and as large as the function needs: its numbers may be in the millions.
class FunctionRecords {
 public:
  // The record of num, or null.
  Temp_temp find(int32_t num) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = slotOf(num);; i = (i + 1) & mask_) {
      if (slots_[i].record == nullptr) return nullptr;
      if (slots_[i].num == num) return slots_[i].record;
    }
  }
  // Enters the record of a number not entered yet.
  void enter(Temp_temp t) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = slotOf(t->num);
    while (slots_[i].record != nullptr) i = (i + 1) & mask_;
    slots_[i] = Slot{t->num, t};
    count_++;
  }
  // Forgets every record. The room is kept unless it is far larger than the
  // records needed, so that clearing costs no more than entering them did
  // (a table grown for one large function is given back).
  void clear() {
    if (slots_.size() > kKeep || slots_.size() > 8 * std::max<size_t>(count_, 128)) {
      std::vector<Slot>().swap(slots_);
    } else if (count_ > 0) {
      std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    count_ = 0;
  }
  bool active = false;  // whether the thread registers in this table

 private:
  struct Slot {
    int32_t num = 0;
    Temp_temp record = nullptr;
  };
  static constexpr size_t kKeep = size_t(1) << 16;
  size_t slotOf(int32_t num) const { return (static_cast<uint32_t>(num) * 0x9E3779B1u) & mask_; }
  // Doubles the table and enters every record again.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot &s : old) {
      if (s.record == nullptr) continue;
      size_t i = slotOf(s.num);
      while (slots_[i].record != nullptr) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// This thread's registry and name log, behind a pointer so that using them
// costs no call to make the thread's variables.
//
// The process-wide name map binds every temporary to its decimal name when
// the temporary is made. Those bindings are not entered into the map's
// table: the record carries its name, and the log keeps the order of every
// binding of that table (for the dump). Bindings entered by callers go into
// the table as usual, and into the log.
struct Registry {
  std::vector<std::pair<Temp_temp, const char *>> nameLog;
  std::vector<Temp_temp> denseRecords;
  std::unordered_map<int32_t, Temp_temp> sparseRecords;
  FunctionRecords functionRecords;
};
thread_local Registry *threadRegistry = nullptr;
inline Registry &reg() {
  if (threadRegistry == nullptr) threadRegistry = new Registry();
  return *threadRegistry;
}

// While a function is converted apart from the others: the counter when its
// fresh temporaries began, and whether the counter was raised past it by a
// name (which the fresh names cannot then follow). -1: not relocatable.
thread_local int64_t relocFrom = -1;
thread_local bool relocBroken = false;
// The label counter when relocatable label names began, or -1.
thread_local int64_t labelRelocFrom = -1;

// The byte that begins a relocatable name, and the ones that end the name
// of a temporary and of a label.
constexpr char kRelocOpen = '\x01', kRelocTemp = '\x02', kRelocLabel = '\x03';

// The record of num, or null when none was made.
Temp_temp findTemp(int32_t num) {
  Registry &r = reg();
  if (r.functionRecords.active) return r.functionRecords.find(num);
  if (num >= 0 && num < kDense)
    return static_cast<size_t>(num) < r.denseRecords.size() ? r.denseRecords[num] : nullptr;
  auto it = r.sparseRecords.find(num);
  return it == r.sparseRecords.end() ? nullptr : it->second;
}

// Puts a new record where findTemp looks for it.
void enterRecord(Temp_temp t) {
  int32_t num = t->num;
  Registry &r = reg();
  if (r.functionRecords.active) {
    r.functionRecords.enter(t);
  } else if (num >= 0 && num < kDense) {
    if (static_cast<size_t>(num) >= r.denseRecords.size())
      r.denseRecords.resize(std::max(static_cast<size_t>(num) + 1, r.denseRecords.size() * 2), nullptr);
    r.denseRecords[num] = t;
  } else {
    r.sparseRecords[num] = t;
  }
}

// Makes a new record for num and enters it into the name map and registry;
// fresh is set for a number the counter gave.
Temp_temp makeTemp(int32_t num, T_type type, bool fresh) {
  // The record and its name are one lasting block, the name written in
  // place after the record: its decimal number, or while the function's
  // fresh temporaries are relocatable, its place among them between marks.
  char text[24];
  char *end = text;
  if (fresh && relocFrom >= 0) {
    *end++ = kRelocOpen;
    end = std::to_chars(end, text + sizeof text, int64_t(num) - relocFrom).ptr;
    *end++ = kRelocTemp;
  } else {
    end = std::to_chars(text, text + sizeof text, num).ptr;
  }
  size_t length = static_cast<size_t>(end - text);
  char *block = static_cast<char *>(U_lastingMalloc(sizeof(Temp_temp_) + length + 1));
  char *name = block + sizeof(Temp_temp_);
  memcpy(name, text, length);
  name[length] = '\0';
  Temp_temp t = new (block) Temp_temp_{num, type, name};
  Temp_name();
  reg().nameLog.emplace_back(t, t->name);
  enterRecord(t);
  return t;
}

}  // namespace

namespace {
// The number the counter gives next, which it then passes.
int32_t takeNumber() {
  if (tempCounter > INT32_MAX) Temp_outOfNumbers();
  return static_cast<int32_t>(tempCounter++);
}
}  // namespace

// The temporary numbered by the counter, now of the given type.
Temp_temp Temp_newtemp(T_type type) {
  int32_t num = takeNumber();
  if (Temp_temp t = findTemp(num)) {
    t->type = type;
    return t;
  }
  return makeTemp(num, type, true);
}

// The counter passes a number without making its record.
void Temp_skiptemp(T_type type) {
  if (Temp_temp t = findTemp(takeNumber())) t->type = type;
}

// The temporary with number num, now of the given type.
Temp_temp Temp_namedtemp(int32_t num, T_type type) {
  if (Temp_temp t = findTemp(num)) {
    t->type = type;
    return t;
  }
  if (num >= tempCounter) {
    if (relocFrom >= 0) relocBroken = true;
    tempCounter = int64_t(num) + 1;
  }
  return makeTemp(num, type, false);
}

// Temporary 99, the receiver of every method.
Temp_temp Temp_this(void) { return Temp_namedtemp(99, T_int); }

// Sets the temporary counter back to 100.
void Temp_resettemp(void) { tempCounter = 100; }

// Starts temporaries and labels afresh.
void Temp_resetAll(bool keepRoom) {
  tempCounter = 100;
  labelCounter = 0;
  reg().denseRecords = {};
  reg().sparseRecords = {};
  reg().functionRecords.clear();
  reg().functionRecords.active = keepRoom;
  if (keepRoom) {
    reg().nameLog.clear();
  } else {
    reg().nameLog = {};
  }
  nameMap = nullptr;
  relocFrom = -1;
  relocBroken = false;
  labelRelocFrom = -1;
}

// The types of this thread's temporaries by number.
Temp_types Temp_typesNow(void) {
  Registry &r = reg();
  Temp_types types;
  if (r.functionRecords.active) {
    for (const auto &[t, name] : r.nameLog)
      if (findTemp(t->num) == t) types.sparse[t->num] = t->type;
    return types;
  }
  types.dense.assign(r.denseRecords.size(), -1);
  for (size_t n = 0; n < r.denseRecords.size(); n++)
    if (Temp_temp t = r.denseRecords[n]) types.dense[n] = static_cast<int8_t>(t->type);
  for (const auto &[num, t] : r.sparseRecords) types.sparse.emplace(num, t->type);
  return types;
}

// Every temporary made since the last reset, with its type now.
std::vector<std::pair<int32_t, T_type>> Temp_madeSinceReset(void) {
  std::vector<std::pair<int32_t, T_type>> made;
  Registry &r = reg();
  made.reserve(r.nameLog.size());
  for (const auto &[t, name] : r.nameLog)
    if (findTemp(t->num) == t) made.emplace_back(t->num, t->type);
  return made;
}

// Gives this thread's temporaries the types of types.
void Temp_retype(const Temp_types &types) {
  for (const auto &[t, name] : reg().nameLog) {
    int32_t num = t->num;
    if (num >= 0 && static_cast<size_t>(num) < types.dense.size()) {
      if (types.dense[num] >= 0) t->type = static_cast<T_type>(types.dense[num]);
    } else if (auto it = types.sparse.find(num); it != types.sparse.end()) {
      t->type = it->second;
    }
  }
}

// Ends the program: no temporary number is left.
void Temp_outOfNumbers() {
  fputs("\nRan out of temporary numbers!\n", U_stderr());
  U_exit(1);
}

// Raises the temporary counter to at least n.
void Temp_raiseCounter(int64_t n) {
  if (n > tempCounter) tempCounter = n;
}

// The counter, unbounded.
int64_t Temp_wideCounter(void) { return tempCounter; }

// The first of count fresh temporaries taken from next.
int64_t Temp_claimTemps(int64_t &next, int64_t count) {
  if (count > 0 && next + count - 1 > INT32_MAX) Temp_outOfNumbers();
  int64_t first = next;
  next += std::max<int64_t>(count, 0);
  return first;
}

// The first of count fresh labels taken from next.
int64_t Temp_claimLabels(int64_t &next, int64_t count) {
  if (count > 0 && next + count - 1 >= INT_MAX) Temp_outOfLabels();
  int64_t first = next;
  next += std::max<int64_t>(count, 0);
  return first;
}

// Fresh temporaries from now on are named by their place among them.
void Temp_beginRelocatable(void) {
  relocFrom = tempCounter;
  relocBroken = false;
}

// Ends relocatable naming; the count of numbers taken since it began, or -1
// when a name raised the counter in between.
int64_t Temp_endRelocatable(void) {
  int64_t taken = relocBroken ? -1 : tempCounter - relocFrom;
  relocFrom = -1;
  relocBroken = false;
  return taken;
}

// Appends text to out with each relocatable name k made the decimal first + k.
bool Temp_relocate(std::string_view text, Temp_run temps, Temp_run labels, std::string &out) {
  out.reserve(out.size() + text.size() + text.size() / 8);
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find(kRelocOpen, at);
    if (open == std::string_view::npos) break;
    out.append(text.data() + at, open - at);
    int64_t k = 0;
    size_t close = open + 1;
    for (; close < text.size() && text[close] >= '0' && text[close] <= '9' && close - open <= 10; close++)
      k = k * 10 + (text[close] - '0');
    if (close == open + 1 || close == text.size()) return false;
    const Temp_run *run = text[close] == kRelocTemp ? &temps : text[close] == kRelocLabel ? &labels : nullptr;
    if (run == nullptr || k >= run->count) return false;
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, run->first + k).ptr);
    at = close + 1;
  }
  out.append(text.data() + at, text.size() - at);
  return true;
}

// The number the next fresh temporary gets.
int32_t Temp_counter(void) {
  return tempCounter > INT32_MAX ? INT32_MAX : static_cast<int32_t>(tempCounter);
}

namespace {

// Membership test for list sets: a linear walk while the list is short, a
// hash set once it is long (the answers are the same either way).
template <typename Elem, typename List> class Members {
 public:
  explicit Members(List list) : list_(list) {
    for (List l = list; l; l = l->tail) {
      if (++count_ > kShort) {
        hashAll();
        break;
      }
    }
  }
  bool has(Elem e) const {
    if (hashed_) return set_.count(e) != 0;
    for (List l = list_; l; l = l->tail)
      if (l->head == e) return true;
    return false;
  }
  // Records that the list is now grown, e being its new first element.
  void grown(List list, Elem e) {
    list_ = list;
    if (hashed_) {
      set_.insert(e);
    } else if (++count_ > kShort) {
      hashAll();
    }
  }

 private:
  static constexpr int kShort = 16;
  void hashAll() {
    for (List l = list_; l; l = l->tail) set_.insert(l->head);
    hashed_ = true;
  }
  List list_;
  int count_ = 0;
  bool hashed_ = false;
  std::unordered_set<Elem> set_;
};

// a with b attached behind its last cell.
template <typename List> List splice(List a, List b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  List last = a;
  while (last->tail) last = last->tail;
  last->tail = b;
  return a;
}

// The elements of a that occur (keep) or do not occur (!keep) in b, put in
// front of the result one by one.
template <typename Elem, typename List, List (*Cons)(Elem, List)>
List filter(List a, List b, bool keep) {
  Members<Elem, List> inB(b);
  List result = nullptr;
  for (List l = a; l; l = l->tail)
    if (inB.has(l->head) == keep) result = Cons(l->head, result);
  return result;
}

// Each element of b not yet in the result put in front of it, starting from a.
template <typename Elem, typename List, List (*Cons)(Elem, List)> List unite(List a, List b) {
  List result = a;
  Members<Elem, List> present(result);
  for (List l = b; l; l = l->tail) {
    if (!present.has(l->head)) {
      result = Cons(l->head, result);
      present.grown(result, l->head);
    }
  }
  return result;
}

// Whether e occurs in l.
template <typename Elem, typename List> bool member(Elem e, List l) {
  for (; l; l = l->tail)
    if (l->head == e) return true;
  return false;
}

}  // namespace

// One cell of a temporary list.
Temp_tempList Temp_TempList(Temp_temp head, Temp_tempList tail) {
  Temp_tempList l = U_new<Temp_tempList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// a with b attached behind its last cell (a is changed).
Temp_tempList Temp_TempListSplice(Temp_tempList a, Temp_tempList b) { return splice(a, b); }

// The elements of a that occur in b (reversed, repetitions kept).
Temp_tempList Temp_TempListInter(Temp_tempList a, Temp_tempList b) {
  return filter<Temp_temp, Temp_tempList, Temp_TempList>(a, b, true);
}

// The new elements of b in front of a.
Temp_tempList Temp_TempListUnion(Temp_tempList a, Temp_tempList b) {
  return unite<Temp_temp, Temp_tempList, Temp_TempList>(a, b);
}

// The elements of a that do not occur in b (reversed, repetitions kept).
Temp_tempList Temp_TempListDiff(Temp_tempList a, Temp_tempList b) {
  return filter<Temp_temp, Temp_tempList, Temp_TempList>(a, b, false);
}

// Whether a and b hold the same elements, ignoring order and repetitions.
bool Temp_TempListEq(Temp_tempList a, Temp_tempList b) {
  return Temp_TempListDiff(a, b) == nullptr && Temp_TempListDiff(b, a) == nullptr;
}

// Whether t occurs in l.
bool Temp_TempInTempList(Temp_temp t, Temp_tempList l) { return member(t, l); }

// The next label of the counter with the given prefix text.
static Temp_label counterLabel(const std::string &prefix) {
  if (labelCounter == INT_MAX) Temp_outOfLabels();
  int n = labelCounter++;
  std::string text = prefix;
  if (labelRelocFrom >= 0) {
    text += kRelocOpen;
    text += std::to_string(n - labelRelocFrom);
    text += kRelocLabel;
  } else {
    text += std::to_string(n);
  }
  return S_Symbol(U_lastingString(text.c_str()));
}

// Ends the program: no label number is left.
void Temp_outOfLabels(void) {
  fputs("\nRan out of label numbers!\n", U_stderr());
  U_exit(1);
}

// Fresh labels from now on are named by their place among them.
void Temp_beginRelocatableLabels(void) { labelRelocFrom = labelCounter; }

// Ends relocatable label names; the count of label numbers taken.
int64_t Temp_endRelocatableLabels(void) {
  int64_t taken = labelCounter - labelRelocFrom;
  labelRelocFrom = -1;
  return taken;
}

// The place k of the first relocatable name in text, or -1.
int64_t Temp_relocatableIndex(const char *text) {
  const char *open = strchr(text, kRelocOpen);
  if (open == nullptr) return -1;
  int64_t k = 0;
  const char *p = open + 1;
  for (; *p >= '0' && *p <= '9' && p - open <= 10; p++) k = k * 10 + (*p - '0');
  return *p == kRelocLabel && p > open + 1 ? k : -1;
}

// The label "L<n>" of the label counter, which then advances.
Temp_label Temp_newlabel(void) { return counterLabel("L"); }

// The label "<c><n>" of the label counter, which then advances.
Temp_label Temp_newlabel_prefix(char c) { return counterLabel(std::string(1, c)); }

// The label with the given text (referenced, not copied).
Temp_label Temp_namedlabel(const char *text) { return S_Symbol(text); }

// The label's text.
char *Temp_labelstring(Temp_label label) { return S_name(label); }

// The number the next fresh label gets.
int Temp_labelCounter(void) { return labelCounter; }

// Raises the label counter to at least n.
void Temp_raiseLabelCounter(int n) {
  if (n > labelCounter) labelCounter = n;
}

// One cell of a label list.
Temp_labelList Temp_LabelList(Temp_label head, Temp_labelList tail) {
  Temp_labelList l = U_new<Temp_labelList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// a with b attached behind its last cell (a is changed).
Temp_labelList Temp_LabelListSplice(Temp_labelList a, Temp_labelList b) { return splice(a, b); }

// The elements of a that occur in b (reversed, repetitions kept).
Temp_labelList Temp_LabelListInter(Temp_labelList a, Temp_labelList b) {
  return filter<Temp_label, Temp_labelList, Temp_LabelList>(a, b, true);
}

// The new elements of b in front of a.
Temp_labelList Temp_LabelListUnion(Temp_labelList a, Temp_labelList b) {
  return unite<Temp_label, Temp_labelList, Temp_LabelList>(a, b);
}

// The elements of a that do not occur in b (reversed, repetitions kept).
Temp_labelList Temp_LabelListDiff(Temp_labelList a, Temp_labelList b) {
  return filter<Temp_label, Temp_labelList, Temp_LabelList>(a, b, false);
}

// Whether a and b hold the same elements, ignoring order and repetitions.
bool Temp_LabelListEq(Temp_labelList a, Temp_labelList b) {
  return Temp_LabelListDiff(a, b) == nullptr && Temp_LabelListDiff(b, a) == nullptr;
}

// Whether l0 occurs in l.
bool Temp_LabelInLabelList(Temp_label l0, Temp_labelList l) { return member(l0, l); }

// A map of one new empty layer.
Temp_map Temp_empty(void) {
  Temp_map m = U_new<Temp_map_>();
  m->tab = TAB_empty();
  m->under = nullptr;
  return m;
}

// New layers sharing over's tables, in over's order, ending in under.
Temp_map Temp_layerMap(Temp_map over, Temp_map under) {
  if (over == nullptr) return under;
  Temp_map first = nullptr;
  Temp_map *link = &first;
  for (Temp_map layer = over; layer; layer = layer->under) {
    Temp_map copy = U_new<Temp_map_>();
    copy->tab = layer->tab;
    *link = copy;
    link = &copy->under;
  }
  *link = under;
  return first;
}

// Binds temp to name in the top layer.
void Temp_enter(Temp_map m, Temp_temp temp, const char *name) {
  TAB_enter(m->tab, temp, const_cast<char *>(name));
  if (nameMap != nullptr && m->tab == nameMap->tab) reg().nameLog.emplace_back(temp, name);
}

// The name of temp in the first layer that binds it, or null.
char *Temp_look(Temp_map m, Temp_temp temp) {
  for (; m; m = m->under) {
    if (char *name = static_cast<char *>(TAB_look(m->tab, temp))) return name;
    // The process-wide map also binds every temporary made since it began.
    if (nameMap != nullptr && m->tab == nameMap->tab && temp != nullptr && findTemp(temp->num) == temp)
      return temp->name;
  }
  return nullptr;
}

// The process-wide name map, made on first use.
Temp_map Temp_name(void) {
  if (nameMap == nullptr) {
    nameMap = U_lastingNew<Temp_map_>();  // it outlives every function's work
    nameMap->tab = TAB_empty();
    nameMap->under = nullptr;
  }
  return nameMap;
}

namespace {
thread_local FILE *dumpOut = nullptr;  // the stream of the Temp_dumpMap in progress

// Writes one binding of a map layer.
void showTempBinding(void *key, void *) {
  Temp_temp t = static_cast<Temp_temp>(key);
  fprintf(dumpOut, "t%d, type=%s\n", static_cast<int>(t->num), t->type == T_float ? "float" : "int");
}
}  // namespace

// Writes every binding of every layer, layers separated by a hyphen line.
void Temp_dumpMap(FILE *out, Temp_map m) {
  FILE *saved = dumpOut;
  dumpOut = out;
  for (Temp_map layer = m; layer; layer = layer->under) {
    if (nameMap != nullptr && layer->tab == nameMap->tab) {
      for (auto it = reg().nameLog.rbegin(); it != reg().nameLog.rend(); ++it) showTempBinding(it->first, nullptr);
    } else {
      TAB_dump(layer->tab, showTempBinding);
    }
    if (layer->under) fputs("---------\n", out);
  }
  dumpOut = saved;
}
