// bremgen: writes a large brem program to standard output.
//
//   bremgen LINES SEED
//
// The program has about LINES lines and is fully determined by LINES and
// SEED: the generator draws from its own splitmix64 sequence and prints
// numbers with its own code, so every machine gets the same bytes.
//
// What a program looks like: main comes first; then a root class Task with
// setup and run; then families of classes. Each family has a base class that
// extends Task and subclasses below it (single inheritance, chains up to three
// deep) that add fields and methods and override inherited ones. About one
// class is made per 100 lines, with about three methods each. main creates one
// object of every family, sets it up and runs it through a Task variable.
//
// Why every program ends quickly and cleanly on an empty input:
//  - Loops count with a counter that nothing else assigns, up to a literal
//    bound or the length of an array the loop body cannot replace.
//  - Every array has between 4 and 32 elements; indexes are literals 0..3 or
//    counters of loops bounded by that array's length (or by a bound <= 4).
//  - An int division has a positive literal or an array length as divisor, or
//    is guarded by `if (d > 0)` with a side-effect-free dividend.
//  - Methods have tiers: a method calls only methods of a lower tier, so there
//    is no recursion. setup calls only the setup of objects of older families
//    whose own chains are at most two deep. Each method body keeps an
//    estimate of the work it may do (loop trips times statements, plus the
//    bound of every callee) under a cap of its tier.
//  - Every variable and field is given a value before it is read: scalar and
//    array fields and locals have initial values or are set first thing,
//    object fields are set in setup, and every new object is set up at once.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: the only source of choices.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  // The next 64 random bits.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number in [0, n), 0 when n <= 1.
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }

  // A number in [lo, hi].
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }

  // True with the given chance in percent.
  bool chance(int percent) { return below(100) < percent; }

  // One element of a non-empty vector.
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[static_cast<size_t>(below(static_cast<int>(v.size())))]; }

 private:
  uint64_t state_;
};

enum class Kind { Int, Float, IntArr, FloatArr, Obj };

struct Type {
  Kind kind = Kind::Int;
  int cls = -1;  // the class of an Obj type
};

// Whether a kind is int or float.
bool isScalar(Kind k) { return k == Kind::Int || k == Kind::Float; }

// Whether a kind is an array kind.
bool isArray(Kind k) { return k == Kind::IntArr || k == Kind::FloatArr; }

// The element kind of an array kind.
Kind elemOf(Kind k) { return k == Kind::FloatArr ? Kind::Float : Kind::Int; }

// Method tiers: a method calls only methods of a lower tier.
constexpr int kTierRun = 3;
constexpr int kTierSetup = 9;  // setup calls nothing but the setup of new objects

struct Formal {
  Type type;
  std::string name;
};

struct Method {
  std::string name;
  int tier = 0;
  Type ret;
  std::vector<Formal> formals;
};

struct Field {
  std::string name;
  Type type;
  std::string init;  // the initial value text, empty for object fields
};

struct ClassInfo {
  std::string name;
  int parent = -1;  // -1 for the root class Task
  int family = -1;  // -1 for the root class Task
  std::vector<Field> fields;
  std::vector<Method> methods;  // declared here: new ones and overrides
  std::vector<std::string> text;
};

struct Family {
  int base = -1;
  std::vector<int> members;  // base first, in creation order
  int level = 0;             // how deep setup reaches into older families
  int peerFields = 0;
};

// Precedence of an expression's outermost operator, as the parser binds it.
enum Prec { P_OR = 1, P_AND, P_EQ, P_REL, P_ADD, P_MUL, P_UN, P_PRIM };

struct Expr {
  std::string text;
  int prec = P_PRIM;
};

struct Var {
  std::string name;
  Type type;
};

struct ObjRef {
  std::string text;
  int cls;
};

struct ArrRef {
  std::string text;
  Kind kind;
  bool local;  // a local or formal: no callee can replace it
};

struct ScalarRef {
  std::string text;
  Kind kind;
  bool local;
};

struct Loop {
  std::string counter;
  std::string array;  // the array whose length bounds the loop, or empty
  int bound = 0;      // the literal bound, 0 for an array loop
  int lowest = 0;     // the smallest counter value the body sees
};

// Everything a method body being written needs to know.
struct Ctx {
  int cls = -1;  // -1 in main
  int tier = 0;
  long cap = 0;
  long spent = 0;
  long mult = 1;  // trips of the enclosing loops
  std::vector<Var> vars;
  std::vector<Loop> loops;
  std::vector<std::string> pinned;  // local arrays that enclosing loops walk
  std::vector<std::string> counters;  // counters the body used, for the declarations
  int simple = 0;  // > 0: no calls, no escapes with calls, no array or object stores
  int pure = 0;    // > 0: no calls and no escape expressions at all
  int nest = 0;
  int indent = 2;
  std::vector<std::string>* out = nullptr;
};

const char* const kStems[] = {"Sensor", "Account", "Matrix", "Queue", "Particle", "Filter", "Ledger",
                              "Engine", "Cache", "Router", "Planner", "Tracker", "Buffer", "Signal",
                              "Vector", "Grid", "Stream", "Counter", "Mixer", "Voter", "Scanner",
                              "Solver", "Sampler", "Bucket", "Window", "Heap", "Graph", "Clock",
                              "Meter", "Gauge"};
const char* const kPrefixes[] = {"Fast", "Cached", "Scaled", "Noisy", "Lazy", "Smart", "Basic",
                                 "Tuned", "Shared", "Sparse", "Dense", "Greedy", "Bounded", "Split",
                                 "Mirror", "Damped", "Eager", "Plain"};
const std::vector<std::string> kScalarFields = {
    "count", "total", "weight", "scale", "limit", "offset", "level", "bias", "rate", "gain",
    "width", "height", "depth", "span", "phase", "mass", "speed", "energy", "cursor", "mark",
    "score", "tally", "credit", "debit", "load", "peak", "base", "delta", "spread", "quota"};
const std::vector<std::string> kArrayFields = {"data", "values", "weights", "history", "samples", "slots",
                                               "bins", "marks", "table", "cells", "coeffs", "ring"};
const std::vector<std::string> kObjectFields = {"link", "peer", "owner", "partner", "helper", "source", "self"};
const std::vector<std::string> kMethodNames = {
    "probe", "measure", "update", "blend", "scan", "fold", "advance", "settle", "refresh",
    "normalize", "combine", "sample", "estimate", "collect", "shift", "rotate", "rescale", "digest",
    "absorb", "emit", "balance", "compact", "decay", "drift", "evaluate", "gather", "inspect",
    "merge", "pulse", "rank", "relax", "smooth", "stretch", "tick", "tune", "weigh", "clamp",
    "spill", "warm", "audit"};
const std::vector<std::string> kScalarLocals = {"sum", "acc", "tmp", "x", "y", "z", "w", "n", "m", "delta",
                                                "best", "prev", "cur", "lo", "hi", "mid", "step", "ratio",
                                                "part", "extra", "bound", "guess", "err", "carry"};
const std::vector<std::string> kArrayLocals = {"buf", "vals", "row", "hist", "work", "tmpv", "outv", "col"};
const std::vector<std::string> kObjectLocals = {"a", "b", "other", "node", "item", "cell", "unit", "twin"};
const std::vector<std::string> kScalarFormals = {"v", "u", "factor", "amount", "hint", "lim", "rate0",
                                                 "k0", "w0", "t0"};
const std::vector<std::string> kArrayFormals = {"src", "dst", "items", "xs", "ys"};
const std::vector<std::string> kObjectFormals = {"other", "target", "ref", "with"};
const std::vector<std::string> kComments = {
    "keep the running total in range",
    "walk the buffer once",
    "a small correction term",
    "the first four slots always exist",
    "mix the float and int parts",
    "fold the samples into one value",
    "stop early once the value is large",
    "skip the odd rounds",
    "the result feeds the next stage",
    "count down to zero",
    "update the cached values",
    "scale back into range"};

// The source text of a type, as a declaration writes it.
std::string typeText(const Type& t, const std::vector<ClassInfo>& classes) {
  switch (t.kind) {
    case Kind::Int: return "int";
    case Kind::Float: return "float";
    case Kind::IntArr: return "int[]";
    case Kind::FloatArr: return "float[]";
    case Kind::Obj: return "class " + classes[static_cast<size_t>(t.cls)].name;
  }
  return "int";
}

// Writes e, in parentheses when need is set.
std::string wrap(const Expr& e, bool need) { return need ? "(" + e.text + ")" : e.text; }

// A left-associative binary operation, parenthesised so that it parses as built.
Expr binary(const Expr& l, const std::string& op, const Expr& r, int prec) {
  bool chainOp = prec == P_EQ || prec == P_REL;
  bool lp = l.prec < prec || (chainOp && l.prec == prec);
  bool rp = r.prec <= prec;
  return {wrap(l, lp) + " " + op + " " + wrap(r, rp), prec};
}

// A prefix operation.
Expr unary(const std::string& op, const Expr& e) { return {op + wrap(e, e.prec < P_PRIM), P_UN}; }

// Whether e is a bare numeric literal.
bool isLiteral(const Expr& e) { return !e.text.empty() && e.text.find_first_not_of("0123456789.") == std::string::npos; }

// A primary expression.
Expr prim(const std::string& text) { return {text, P_PRIM}; }

class Generator {
 public:
  Generator(int lines, uint64_t seed) : target_(lines), rng_(seed * 0x2545F4914F6CDD1Dull + 0x1234567u) {}

  // The whole program text.
  std::string program();

 private:
  int target_;
  Rng rng_;
  std::vector<ClassInfo> classes_;
  std::vector<Family> families_;

  // ---- the class model ----
  bool isSubclass(int c, int ancestor) const;
  std::vector<Field> allFields(int c) const;
  std::vector<Method> allMethods(int c) const;
  bool nameInChain(int c, const std::string& name) const;
  std::string freshFieldName(int parent, const std::vector<std::string>& pool, const std::vector<Field>& own);
  std::string freshMethodName(int parent, const std::vector<Method>& own);
  Type objectTypeFor(int family, bool allowPeer);
  Method newMethod(int family, int tier, const std::string& name);
  void buildRoot();
  void buildFamily(int lineBudget, int classCount);
  void addFields(int cls, int count, bool isBase);

  // ---- costs ----
  static long tierCap(int tier);
  long setupCost(int cls) const;
  // Whether the body can still do cost more work at its loop depth.
  bool affordable(const Ctx& c, long cost) const { return c.spent + c.mult * cost <= c.cap; }
  // Counts cost more work at the body's loop depth.
  void spend(Ctx& c, long cost) { c.spent += c.mult * cost; }

  // ---- what a body can reach ----
  std::vector<ObjRef> objRefs(const Ctx& c, bool deep = true) const;
  std::vector<ArrRef> arrRefs(const Ctx& c);
  std::vector<ScalarRef> scalarRefs(const Ctx& c, bool forStore);
  bool isPinned(const Ctx& c, const std::string& text) const;
  std::string freshName(std::vector<std::string>& used, const std::vector<std::string>& pool);

  // ---- expressions ----
  Expr intLiteral();
  Expr floatLiteral();
  Expr num(Ctx& c, Kind k, int depth);
  Expr intExpr(Ctx& c, int depth);
  Expr floatExpr(Ctx& c, int depth);
  Expr intLeaf(Ctx& c);
  Expr floatLeaf(Ctx& c);
  Expr cond(Ctx& c, int depth);
  Expr divisor(Ctx& c);
  Expr escape(Ctx& c, Kind k, int depth);
  bool callExpr(Ctx& c, Kind want, Expr& result);
  bool callArgs(Ctx& c, const Method& m, std::string& args);
  std::string index(Ctx& c, const ArrRef& a);
  int exprDepth();

  // ---- statements ----
  // Writes one line of the body at its indentation.
  void emit(Ctx& c, const std::string& line) { c.out->push_back(std::string(static_cast<size_t>(c.indent) * 2, ' ') + line); }
  void stmt(Ctx& c, int room);
  void stmts(Ctx& c, int count, int room);
  bool assignScalar(Ctx& c);
  bool assignElem(Ctx& c);
  bool ifStmt(Ctx& c, int room);
  bool whileStmt(Ctx& c, int room);
  bool callStmt(Ctx& c);
  bool putStmt(Ctx& c);
  bool guardedDiv(Ctx& c);
  bool arrayInit(Ctx& c);
  bool newArray(Ctx& c, const std::string& target, Kind k);
  bool storeArray(Ctx& c);
  bool newObject(Ctx& c);
  bool escapeStore(Ctx& c);
  bool block(Ctx& c, int room);
  bool earlyReturn(Ctx& c, const Method* m);
  bool fillLoop(Ctx& c, const std::string& target, Kind k);
  std::string counterFor(Ctx& c);
  std::string returnValue(Ctx& c, const Type& ret);
  void createObject(Ctx& c, const std::string& target, int cls, const std::string& seedArg);

  // ---- methods, classes, main ----
  const Method* currentMethod_ = nullptr;
  std::vector<std::string> method(int cls, const Method& m, int targetLines);
  void classText(int cls, int lineBudget);
  std::vector<std::string> mainMethod(int lines);
  // The lines main needs for this many families, before statements of its own.
  int mainMinimum(int families) const { return 30 + 3 * families + 2 * (families / 40 + 1); }
};

// ---------------------------------------------------------------- class model

// Whether class c is ancestor or one of its descendants.
bool Generator::isSubclass(int c, int ancestor) const {
  for (int k = c; k >= 0; k = classes_[static_cast<size_t>(k)].parent)
    if (k == ancestor) return true;
  return false;
}

// The fields of c and of all its ancestors.
std::vector<Field> Generator::allFields(int c) const {
  std::vector<Field> result;
  for (int k = c; k >= 0; k = classes_[static_cast<size_t>(k)].parent) {
    const auto& f = classes_[static_cast<size_t>(k)].fields;
    result.insert(result.begin(), f.begin(), f.end());
  }
  return result;
}

// The methods c can call on itself: its own and the inherited ones, each name once.
std::vector<Method> Generator::allMethods(int c) const {
  std::vector<Method> result;
  for (int k = c; k >= 0; k = classes_[static_cast<size_t>(k)].parent)
    for (const Method& m : classes_[static_cast<size_t>(k)].methods) {
      bool seen = false;
      for (const Method& r : result) seen = seen || r.name == m.name;
      if (!seen) result.push_back(m);
    }
  return result;
}

// Whether a field or method called name exists in class c or its ancestors.
bool Generator::nameInChain(int c, const std::string& name) const {
  for (int k = c; k >= 0; k = classes_[static_cast<size_t>(k)].parent) {
    for (const Field& f : classes_[static_cast<size_t>(k)].fields)
      if (f.name == name) return true;
    for (const Method& m : classes_[static_cast<size_t>(k)].methods)
      if (m.name == name) return true;
  }
  return false;
}

// A field name from pool that neither the chain above nor the class itself uses.
std::string Generator::freshFieldName(int parent, const std::vector<std::string>& pool, const std::vector<Field>& own) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    const std::string& name = rng_.pick(pool);
    bool clash = nameInChain(parent, name);
    for (const Field& f : own) clash = clash || f.name == name;
    if (!clash) return name;
  }
  for (int n = 2;; ++n)
    for (const std::string& name : pool) {
      std::string candidate = name + std::to_string(n);
      bool clash = nameInChain(parent, candidate);
      for (const Field& f : own) clash = clash || f.name == candidate;
      if (!clash) return candidate;
    }
}

// A method name that neither the chain above nor the class itself uses.
std::string Generator::freshMethodName(int parent, const std::vector<Method>& own) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    const std::string& name = rng_.pick(kMethodNames);
    bool clash = nameInChain(parent, name);
    for (const Method& m : own) clash = clash || m.name == name;
    if (!clash) return name;
  }
  for (int n = 2;; ++n)
    for (const std::string& name : kMethodNames) {
      std::string candidate = name + std::to_string(n);
      bool clash = nameInChain(parent, candidate);
      for (const Method& m : own) clash = clash || m.name == candidate;
      if (!clash) return candidate;
    }
}

// An object type for a formal or a local: the family's base, or an older
// family's base.
Type Generator::objectTypeFor(int family, bool allowPeer) {
  Type t{Kind::Obj, families_[static_cast<size_t>(family)].base};
  if (allowPeer && family > 0 && rng_.chance(35)) t.cls = families_[static_cast<size_t>(rng_.below(family))].base;
  return t;
}

// The signature of a new method of a family.
Method Generator::newMethod(int family, int tier, const std::string& name) {
  Method m;
  m.name = name;
  m.tier = tier;
  int r = rng_.below(100);
  if (r < 48) m.ret = {Kind::Int, -1};
  else if (r < 80) m.ret = {Kind::Float, -1};
  else if (r < 87) m.ret = {Kind::IntArr, -1};
  else if (r < 92) m.ret = {Kind::FloatArr, -1};
  else m.ret = {Kind::Obj, families_[static_cast<size_t>(family)].base};
  int formals = rng_.below(100) < 20 ? 0 : rng_.range(1, 3);
  std::vector<std::string> used;
  for (int k = 0; k < formals; ++k) {
    int t = rng_.below(100);
    Formal f;
    if (t < 40) f.type = {Kind::Int, -1};
    else if (t < 68) f.type = {Kind::Float, -1};
    else if (t < 78) f.type = {Kind::IntArr, -1};
    else if (t < 86) f.type = {Kind::FloatArr, -1};
    else f.type = objectTypeFor(family, true);
    const auto& pool = isScalar(f.type.kind) ? kScalarFormals : isArray(f.type.kind) ? kArrayFormals : kObjectFormals;
    f.name = freshName(used, pool);
    m.formals.push_back(f);
  }
  return m;
}

// The root class Task, which every family's base extends.
void Generator::buildRoot() {
  ClassInfo task;
  task.name = "Task";
  task.fields.push_back({"id", {Kind::Int, -1}, "0"});
  task.fields.push_back({"ticks", {Kind::Int, -1}, "0"});
  Method setup{"setup", kTierSetup, {Kind::Int, -1}, {{{Kind::Int, -1}, "seed"}}};
  Method run{"run", kTierRun, {Kind::Int, -1}, {{{Kind::Int, -1}, "seed"}}};
  task.methods = {setup, run};
  task.text = {"// Every family of classes starts from Task: main creates one object of each",
               "// family, sets it up and runs it through a Task variable.",
               "public class Task {",
               "  int id = 0;",
               "  int ticks = 0;",
               "  public int setup(int seed) {",
               "    this.id = seed;",
               "    return 0;",
               "  }",
               "  public int run(int seed) { return seed + this.id; }",
               "}"};
  classes_.push_back(task);
}

// Adds count new fields to class cls; an object field names an older
// family's base (set up by setup) or the family's own base (set to this).
void Generator::addFields(int cls, int count, bool isBase) {
  ClassInfo& ci = classes_[static_cast<size_t>(cls)];
  Family& fam = families_[static_cast<size_t>(ci.family)];
  int objectsInChain = 0;
  for (const Field& f : allFields(ci.parent))
    if (f.type.kind == Kind::Obj) ++objectsInChain;
  for (int k = 0; k < count; ++k) {
    int r = rng_.below(100);
    Field f;
    if (r < 32) {
      f.type = {Kind::Int, -1};
      f.name = freshFieldName(ci.parent, kScalarFields, ci.fields);
      f.init = std::to_string(rng_.range(0, 20));
      if (rng_.chance(10)) f.init = "-" + f.init;
    } else if (r < 56) {
      f.type = {Kind::Float, -1};
      f.name = freshFieldName(ci.parent, kScalarFields, ci.fields);
      f.init = floatLiteral().text;
    } else if (r < 86) {
      f.type = {r < 72 ? Kind::IntArr : Kind::FloatArr, -1};
      f.name = freshFieldName(ci.parent, kArrayFields, ci.fields);
      int n = rng_.range(4, 8);
      f.init = "{";
      for (int e = 0; e < n; ++e) {
        if (e) f.init += ", ";
        f.init += f.type.kind == Kind::IntArr || rng_.chance(30) ? std::to_string(rng_.range(0, 9)) : floatLiteral().text;
      }
      f.init += "}";
    } else {
      if (objectsInChain >= 2) {
        --k;
        continue;
      }
      // An older family of a low level, so that setup stays shallow.
      std::vector<int> peers;
      for (int g = 0; g < ci.family; ++g)
        if (families_[static_cast<size_t>(g)].level <= 1) peers.push_back(g);
      if (!peers.empty() && rng_.chance(70)) {
        int g = rng_.pick(peers);
        f.type = {Kind::Obj, families_[static_cast<size_t>(g)].base};
        fam.level = std::max(fam.level, families_[static_cast<size_t>(g)].level + 1);
      } else {
        f.type = {Kind::Obj, isBase ? cls : fam.base};
      }
      f.name = freshFieldName(ci.parent, kObjectFields, ci.fields);
      ++objectsInChain;
    }
    ci.fields.push_back(f);
  }
}

// Builds one family of classCount classes, skeletons first and then their
// text, within about lineBudget lines.
void Generator::buildFamily(int lineBudget, int classCount) {
  int familyIndex = static_cast<int>(families_.size());
  families_.push_back(Family{});
  std::string stem = kStems[rng_.below(static_cast<int>(sizeof kStems / sizeof kStems[0]))];
  std::string suffix = std::to_string(familyIndex + 1);
  std::vector<std::string> usedPrefixes;

  for (int k = 0; k < classCount; ++k) {
    ClassInfo ci;
    ci.family = familyIndex;
    if (k == 0) {
      ci.name = stem + suffix;
      ci.parent = 0;
    } else {
      std::string prefix;
      do prefix = kPrefixes[rng_.below(static_cast<int>(sizeof kPrefixes / sizeof kPrefixes[0]))];
      while (std::find(usedPrefixes.begin(), usedPrefixes.end(), prefix) != usedPrefixes.end());
      usedPrefixes.push_back(prefix);
      ci.name = prefix + stem + suffix;
      // Mostly below the base, sometimes below a subclass: chains up to three deep.
      const Family& fam = families_.back();
      int parent = fam.base;
      if (rng_.chance(40)) {
        int cand = rng_.pick(fam.members);
        int depth = 0;
        for (int p = cand; p != 0; p = classes_[static_cast<size_t>(p)].parent) ++depth;
        if (depth < 3) parent = cand;
      }
      ci.parent = parent;
    }
    int cls = static_cast<int>(classes_.size());
    classes_.push_back(ci);
    Family& fam = families_.back();
    if (k == 0) fam.base = cls;
    fam.members.push_back(cls);
    addFields(cls, k == 0 ? rng_.range(3, 5) : rng_.range(1, 3), k == 0);

    // Methods: the base overrides setup and run and adds one or two; a
    // subclass overrides one or two and may add one. A class with object
    // fields of its own overrides setup, which sets every object field.
    ClassInfo& me = classes_[static_cast<size_t>(cls)];
    bool ownObjects = false;
    for (const Field& f : me.fields) ownObjects = ownObjects || f.type.kind == Kind::Obj;
    std::vector<Method> inherited = allMethods(me.parent);
    auto findInherited = [&](const std::string& name) {
      for (const Method& m : inherited)
        if (m.name == name) return m;
      return inherited.front();
    };
    if (k == 0) {
      me.methods.push_back(findInherited("setup"));
      me.methods.push_back(findInherited("run"));
      int extra = rng_.chance(60) ? 2 : 1;
      for (int e = 0; e < extra; ++e) {
        int tier = e == 0 ? 0 : rng_.range(1, 2);
        std::string name = freshMethodName(me.parent, me.methods);
        me.methods.push_back(newMethod(familyIndex, tier, name));
      }
    } else {
      if (ownObjects) me.methods.push_back(findInherited("setup"));
      std::vector<Method> candidates;
      for (const Method& m : inherited)
        if (m.name != "setup" && (m.name != "run" || rng_.chance(30))) candidates.push_back(m);
      int overrides = std::min(static_cast<int>(candidates.size()), rng_.range(1, 2));
      for (int o = 0; o < overrides; ++o) {
        const Method& m = rng_.pick(candidates);
        bool seen = false;
        for (const Method& have : me.methods) seen = seen || have.name == m.name;
        if (!seen) me.methods.push_back(m);
      }
      int extra = me.methods.size() < 3 ? (rng_.chance(35) ? 2 : 1) : (rng_.chance(20) ? 1 : 0);
      for (int e = 0; e < extra; ++e)
      {
        int tier = rng_.range(0, 2);
        std::string name = freshMethodName(me.parent, me.methods);
        me.methods.push_back(newMethod(familyIndex, tier, name));
      }
    }
  }

  // Text, with the budget spread over the classes.
  Family fam = families_.back();
  int perClass = lineBudget / classCount;
  for (size_t k = 0; k < fam.members.size(); ++k) {
    int budget = k + 1 == fam.members.size() ? lineBudget - perClass * static_cast<int>(k) : perClass;
    classText(fam.members[k], budget);
  }
}

// ---------------------------------------------------------------- costs

// The work bound of a method of a tier: statements run, callees included.
long Generator::tierCap(int tier) {
  switch (tier) {
    case 0: return 300;
    case 1: return 3000;
    case 2: return 20000;
    case kTierRun: return 60000;
    default: return 150;
  }
}

// The work bound of creating and setting up an object of class cls.
long Generator::setupCost(int cls) const {
  int level = classes_[static_cast<size_t>(cls)].family >= 0
                  ? families_[static_cast<size_t>(classes_[static_cast<size_t>(cls)].family)].level
                  : 0;
  long cost = tierCap(kTierSetup) + 10;
  for (int l = 0; l < level; ++l) cost = tierCap(kTierSetup) + 10 + 2 * cost;
  return cost;
}

// ---------------------------------------------------------------- reach

// The objects a body can use: this, object fields and locals, and one more
// step through their object fields.
std::vector<ObjRef> Generator::objRefs(const Ctx& c, bool deep) const {
  std::vector<ObjRef> first;
  if (c.cls >= 0) {
    first.push_back({"this", c.cls});
    for (const Field& f : allFields(c.cls))
      if (f.type.kind == Kind::Obj) first.push_back({"this." + f.name, f.type.cls});
  }
  for (const Var& v : c.vars)
    if (v.type.kind == Kind::Obj) first.push_back({v.name, v.type.cls});
  std::vector<ObjRef> result = first;
  if (!deep) return result;
  for (const ObjRef& r : first) {
    if (r.text == "this") continue;
    for (const Field& f : allFields(r.cls))
      if (f.type.kind == Kind::Obj) result.push_back({r.text + "." + f.name, f.type.cls});
  }
  return result;
}

// The arrays a body can use; fields two objects away only now and then.
std::vector<ArrRef> Generator::arrRefs(const Ctx& c) {
  std::vector<ArrRef> result;
  for (const Var& v : c.vars)
    if (isArray(v.type.kind)) result.push_back({v.name, v.type.kind, true});
  for (const ObjRef& o : objRefs(c, rng_.chance(20)))
    for (const Field& f : allFields(o.cls))
      if (isArray(f.type.kind)) result.push_back({o.text + "." + f.name, f.type.kind, false});
  return result;
}

// The scalars a body can read (counters of open loops included) or store
// to; fields two objects away only now and then.
std::vector<ScalarRef> Generator::scalarRefs(const Ctx& c, bool forStore) {
  std::vector<ScalarRef> result;
  for (const Var& v : c.vars)
    if (isScalar(v.type.kind)) result.push_back({v.name, v.type.kind, true});
  if (!forStore)
    for (const Loop& l : c.loops) result.push_back({l.counter, Kind::Int, true});
  for (const ObjRef& o : objRefs(c, rng_.chance(20)))
    for (const Field& f : allFields(o.cls))
      if (isScalar(f.type.kind)) result.push_back({o.text + "." + f.name, f.type.kind, false});
  return result;
}

// Whether an enclosing loop walks this local array.
bool Generator::isPinned(const Ctx& c, const std::string& text) const {
  return std::find(c.pinned.begin(), c.pinned.end(), text) != c.pinned.end();
}

// A name from pool not in used (with a number appended when all are), added to used.
std::string Generator::freshName(std::vector<std::string>& used, const std::vector<std::string>& pool) {
  std::string name;
  for (int attempt = 0; attempt < 30; ++attempt) {
    name = rng_.pick(pool);
    if (std::find(used.begin(), used.end(), name) == used.end()) {
      used.push_back(name);
      return name;
    }
  }
  for (int n = 2;; ++n) {
    name = rng_.pick(pool) + std::to_string(n);
    if (std::find(used.begin(), used.end(), name) == used.end()) {
      used.push_back(name);
      return name;
    }
  }
}

// ---------------------------------------------------------------- expressions

// A small int literal, now and then a larger one.
Expr Generator::intLiteral() {
  int r = rng_.below(100);
  if (r < 60) return prim(std::to_string(rng_.range(0, 10)));
  if (r < 90) return prim(std::to_string(rng_.range(11, 100)));
  return prim(std::to_string(rng_.range(101, 5000)));
}

// A float literal with a fraction (7.0 would be an int constant).
Expr Generator::floatLiteral() {
  static const char* const fractions[] = {"5", "25", "75", "125", "375", "1", "2", "3", "05", "625"};
  std::string whole = std::to_string(rng_.range(0, rng_.chance(80) ? 9 : 99));
  std::string fraction = fractions[rng_.below(static_cast<int>(sizeof fractions / sizeof fractions[0]))];
  return prim(whole + "." + fraction);
}

// The depth of a new top-level expression: mostly small, now and then deep.
int Generator::exprDepth() {
  int r = rng_.below(1000);
  if (r < 15) return rng_.range(10, 20);
  if (r < 300) return 0;
  if (r < 700) return 1;
  if (r < 920) return 2;
  return 3;
}

// A numeric expression of exactly kind k (Int or Float).
Expr Generator::num(Ctx& c, Kind k, int depth) { return k == Kind::Float ? floatExpr(c, depth) : intExpr(c, depth); }

// A leaf of int type.
Expr Generator::intLeaf(Ctx& c) {
  int r = rng_.below(100);
  if (r < 22) return intLiteral();
  if (r < 62) {
    std::vector<ScalarRef> refs;
    for (const ScalarRef& s : scalarRefs(c, false))
      if (s.kind == Kind::Int && (r < 52 ? s.local : !s.local)) refs.push_back(s);
    if (!refs.empty()) return prim(rng_.pick(refs).text);
  } else if (r < 80) {
    std::vector<ArrRef> refs;
    for (const ArrRef& a : arrRefs(c))
      if (a.kind == Kind::IntArr) refs.push_back(a);
    if (!refs.empty()) {
      const ArrRef& a = rng_.pick(refs);
      return prim(a.text + "[" + index(c, a) + "]");
    }
  } else if (r < 86) {
    std::vector<ArrRef> refs = arrRefs(c);
    if (!refs.empty()) return prim("length(" + rng_.pick(refs).text + ")");
  } else if (r < 96) {
    Expr call;
    if (callExpr(c, Kind::Int, call)) return call;
  } else if (r < 97) {
    std::vector<ArrRef> refs = arrRefs(c);
    if (rng_.chance(25) && !refs.empty()) return prim("getarray(" + rng_.pick(refs).text + ")");
    return prim("getch()");
  } else if (r < 98) {
    return prim(rng_.chance(50) ? "true" : "false");
  }
  return intLiteral();
}

// A leaf of float type.
Expr Generator::floatLeaf(Ctx& c) {
  int r = rng_.below(100);
  if (r < 25) return floatLiteral();
  if (r < 65) {
    std::vector<ScalarRef> refs;
    for (const ScalarRef& s : scalarRefs(c, false))
      if (s.kind == Kind::Float && (r < 52 ? s.local : !s.local)) refs.push_back(s);
    if (!refs.empty()) return prim(rng_.pick(refs).text);
  } else if (r < 84) {
    std::vector<ArrRef> refs;
    for (const ArrRef& a : arrRefs(c))
      if (a.kind == Kind::FloatArr) refs.push_back(a);
    if (!refs.empty()) {
      const ArrRef& a = rng_.pick(refs);
      return prim(a.text + "[" + index(c, a) + "]");
    }
  } else if (r < 97) {
    Expr call;
    if (callExpr(c, Kind::Float, call)) return call;
  } else if (r < 98) {
    return prim("getnum()");
  }
  return floatLiteral();
}

// An int-typed expression about depth levels deep; the tree is kept thin,
// so a deep one stays short.
Expr Generator::intExpr(Ctx& c, int depth) {
  if (depth <= 0) return intLeaf(c);
  int deep = depth - 1;
  int shallow = rng_.below(std::min(deep, 1) + 1);
  bool leftDeep = rng_.chance(65);
  int dl = leftDeep ? deep : shallow, dr = leftDeep ? shallow : deep;
  int r = rng_.below(100);
  if (r < 40) {
    static const char* const ops[] = {"+", "-", "*", "+", "-"};
    std::string op = ops[rng_.below(5)];
    Expr l = intExpr(c, dl);
    Expr rr = intExpr(c, dr);
    return binary(l, op, rr, op == "*" ? P_MUL : P_ADD);
  }
  if (r < 48) {
    Expr l = intExpr(c, deep);
    Expr d = divisor(c);
    return binary(l, "/", d, P_MUL);
  }
  if (r < 62) {
    static const char* const ops[] = {"<", "<=", ">", ">=", "==", "!="};
    int o = rng_.below(6);
    Kind lk = rng_.chance(70) ? Kind::Int : Kind::Float;
    Kind rk = rng_.chance(70) ? lk : (lk == Kind::Int ? Kind::Float : Kind::Int);
    Expr l = num(c, lk, dl);
    Expr rr = num(c, rk, dr);
    return binary(l, ops[o], rr, o < 4 ? P_REL : P_EQ);
  }
  if (r < 68) {
    bool isAnd = rng_.chance(50);
    Expr l = cond(c, dl);
    Expr rr = cond(c, dr);
    return binary(l, isAnd ? "&&" : "||", rr, isAnd ? P_AND : P_OR);
  }
  if (r < 75) return unary("-", intExpr(c, deep));
  if (r < 79) return unary("!", cond(c, deep));
  if (r < 81 && !c.pure) return escape(c, Kind::Int, deep);
  bool plus = rng_.chance(50);
  Expr l = intExpr(c, dl);
  Expr rr = intExpr(c, dr);
  return binary(l, plus ? "+" : "-", rr, P_ADD);
}

// A float-typed expression about depth levels deep: at least one operand of
// every arithmetic node is a float.
Expr Generator::floatExpr(Ctx& c, int depth) {
  if (depth <= 0) return floatLeaf(c);
  int deep = depth - 1;
  int shallow = rng_.below(std::min(deep, 1) + 1);
  bool leftDeep = rng_.chance(65);
  int dl = leftDeep ? deep : shallow, dr = leftDeep ? shallow : deep;
  int r = rng_.below(100);
  if (r < 75) {
    static const char* const ops[] = {"+", "-", "*", "/", "+", "*"};
    std::string op = ops[rng_.below(6)];
    int mix = rng_.below(3);  // which side may be an int
    Expr l = mix == 1 ? intExpr(c, dl) : floatExpr(c, dl);
    Expr rr = mix == 2 ? intExpr(c, dr) : floatExpr(c, dr);
    return binary(l, op, rr, op == "*" || op == "/" ? P_MUL : P_ADD);
  }
  if (r < 85) return unary("-", floatExpr(c, deep));
  if (r < 87 && !c.pure) return escape(c, Kind::Float, deep);
  Expr l = floatExpr(c, dl);
  Expr rr = intExpr(c, dr);
  return binary(l, "+", rr, P_ADD);
}

// A truth value: comparisons, && and || of them, !, now and then a plain number.
Expr Generator::cond(Ctx& c, int depth) {
  int r = rng_.below(100);
  if (depth > 0 && r < 22) {
    int deep = depth - 1;
    int shallow = rng_.below(std::min(deep, 1) + 1);
    bool isAnd = rng_.chance(55);
    Expr l = cond(c, deep);
    Expr rr = cond(c, shallow);
    return binary(l, isAnd ? "&&" : "||", rr, isAnd ? P_AND : P_OR);
  }
  if (r < 33) return intExpr(c, std::max(0, depth - 1));
  if (r < 35) return prim(rng_.chance(50) ? "true" : "false");
  static const char* const ops[] = {"<", "<=", ">", ">=", "==", "!="};
  int o = rng_.below(6);
  Kind lk = rng_.chance(70) ? Kind::Int : Kind::Float;
  Kind rk = rng_.chance(75) ? lk : (lk == Kind::Int ? Kind::Float : Kind::Int);
  int d = std::max(0, depth - 1);
  Expr left = num(c, lk, d);
  Expr right = num(c, rk, rng_.below(d + 1));
  // Two literals compared would be a constant test: one side reads a variable.
  for (int attempt = 0; attempt < 3 && isLiteral(left) && isLiteral(right); ++attempt) right = num(c, rk, 0);
  Expr test = binary(left, ops[o], right, o < 4 ? P_REL : P_EQ);
  return r < 28 ? unary("!", test) : test;
}

// A divisor that is never zero or negative: a positive literal or an array length.
Expr Generator::divisor(Ctx& c) {
  if (rng_.chance(25)) {
    std::vector<ArrRef> refs = arrRefs(c);
    if (!refs.empty()) return prim("length(" + rng_.pick(refs).text + ")");
  }
  return prim(std::to_string(rng_.range(2, 9)));
}

// ({ statements } value): the statements store to local scalars, to fields,
// or print a character.
Expr Generator::escape(Ctx& c, Kind k, int depth) {
  std::vector<ScalarRef> targets;
  for (const ScalarRef& s : scalarRefs(c, true))
    if (s.local || rng_.chance(30)) targets.push_back(s);
  std::string text = "({ ";
  int count = rng_.range(1, 2);
  ++c.pure;  // no nested escapes or calls in here
  for (int s = 0; s < count; ++s) {
    if (!targets.empty() && rng_.chance(80)) {
      const ScalarRef& t = rng_.pick(targets);
      Expr value;
      if (rng_.chance(60)) {
        bool plus = rng_.chance(50);
        value = binary(prim(t.text), plus ? "+" : "-", num(c, t.kind, 0), P_ADD);
      } else {
        value = num(c, t.kind, 1);
      }
      text += t.text + " = " + value.text + "; ";
    } else {
      text += "putch(" + std::to_string(rng_.range(33, 126)) + "); ";
    }
    spend(c, 1);
  }
  Expr value = num(c, k, depth);
  --c.pure;
  text += "} " + value.text + ")";
  return prim(text);
}

// Arguments for a call of m, or false when some formal has no fitting value.
bool Generator::callArgs(Ctx& c, const Method& m, std::string& args) {
  args.clear();
  for (size_t k = 0; k < m.formals.size(); ++k) {
    const Type& t = m.formals[k].type;
    std::string arg;
    if (isScalar(t.kind)) {
      Kind kind = rng_.chance(85) ? t.kind : (t.kind == Kind::Int ? Kind::Float : Kind::Int);
      arg = num(c, kind, rng_.below(2)).text;
    } else if (isArray(t.kind)) {
      std::vector<ArrRef> refs;
      for (const ArrRef& a : arrRefs(c))
        if (a.kind == t.kind) refs.push_back(a);
      if (refs.empty()) return false;
      arg = rng_.pick(refs).text;
    } else {
      std::vector<ObjRef> refs;
      for (const ObjRef& o : objRefs(c))
        if (isSubclass(o.cls, t.cls)) refs.push_back(o);
      if (refs.empty()) return false;
      arg = rng_.pick(refs).text;
    }
    if (k) args += ", ";
    args += arg;
  }
  return true;
}

// A call of a lower-tier method that returns want, if one is in reach and affordable.
bool Generator::callExpr(Ctx& c, Kind want, Expr& result) {
  if (c.simple || c.pure || c.tier == 0) return false;
  std::vector<ObjRef> objs = objRefs(c);
  if (objs.empty()) return false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ObjRef& o = rng_.pick(objs);
    std::vector<Method> ms;
    for (const Method& m : allMethods(o.cls))
      if (m.tier < c.tier && m.ret.kind == want && affordable(c, tierCap(m.tier) + 1)) ms.push_back(m);
    if (ms.empty()) continue;
    const Method& m = rng_.pick(ms);
    std::string args;
    if (!callArgs(c, m, args)) continue;
    spend(c, tierCap(m.tier) + 1);
    result = prim(o.text + "." + m.name + "(" + args + ")");
    return true;
  }
  return false;
}

// An index that is in range for array a: a literal below 4, or a counter of a
// loop that a's length (or a small bound) keeps in range.
std::string Generator::index(Ctx& c, const ArrRef& a) {
  std::vector<std::string> options;
  for (const Loop& l : c.loops) {
    if (!l.array.empty() && l.array == a.text) {
      options.push_back(l.counter);
      options.push_back(l.counter);
      options.push_back(l.counter + " / 2");
      options.push_back("length(" + a.text + ") - 1 - " + l.counter);
    } else if (l.bound > 0 && l.bound + l.lowest <= 4) {
      options.push_back(l.lowest ? l.counter + " - 1" : l.counter);
    } else if (l.bound > 0 && l.lowest == 0 && l.bound <= 8) {
      options.push_back(l.counter + " / 2");
    }
  }
  if (options.empty() || rng_.chance(35)) return std::to_string(rng_.range(0, 3));
  return rng_.pick(options);
}

// ---------------------------------------------------------------- statements

// A loop counter not used by an enclosing loop, or empty when all are busy.
std::string Generator::counterFor(Ctx& c) {
  static const char* const names[] = {"i", "j", "k"};
  for (const char* name : names) {
    bool busy = false;
    for (const Loop& l : c.loops) busy = busy || l.counter == name;
    if (busy) continue;
    if (std::find(c.counters.begin(), c.counters.end(), name) == c.counters.end()) c.counters.push_back(name);
    return name;
  }
  return "";
}

// One statement of any kind that fits in room lines.
void Generator::stmt(Ctx& c, int room) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int r = rng_.below(1000);
    bool done = false;
    if (r < 300) done = assignScalar(c);
    else if (r < 420) done = assignElem(c);
    else if (r < 560) done = room >= 3 && ifStmt(c, room);
    else if (r < 680) done = room >= 5 && whileStmt(c, room);
    else if (r < 790) done = callStmt(c);
    else if (r < 850) done = putStmt(c);
    else if (r < 880) done = guardedDiv(c);
    else if (r < 900) done = arrayInit(c);
    else if (r < 920) done = storeArray(c);
    else if (r < 945) done = room >= 2 && newObject(c);
    else if (r < 953) done = escapeStore(c);
    else if (r < 973) done = room >= 4 && block(c, room);
    else if (r < 985) done = earlyReturn(c, currentMethod_);
    else if (r < 990) {
      if (c.cls < 0 || (currentMethod_ && currentMethod_->tier == kTierRun)) {
        emit(c, rng_.chance(50) ? "starttime();" : "stoptime();");
        spend(c, 1);
        done = true;
      }
    } else {
      if (c.loops.empty() && room >= 2) {
        static std::vector<std::string> comments(std::begin(kComments), std::end(kComments));
        emit(c, rng_.chance(85) ? "// " + rng_.pick(comments) : "/* " + rng_.pick(comments) + " */");
        done = true;
      }
    }
    if (done) return;
  }
  assignScalar(c) || putStmt(c);
}

// count statements, sharing room lines.
void Generator::stmts(Ctx& c, int count, int room) {
  size_t start = c.out->size();
  for (int k = 0; k < count; ++k) {
    int used = static_cast<int>(c.out->size() - start);
    if (used >= room) break;
    stmt(c, std::max(1, (room - used) / (count - k)));
  }
  if (c.out->size() == start) stmt(c, 1);
}

// x = expression; to a local or a field, often as an update of x.
bool Generator::assignScalar(Ctx& c) {
  std::vector<ScalarRef> refs = scalarRefs(c, true);
  if (refs.empty()) return false;
  std::vector<ScalarRef> locals;
  for (const ScalarRef& s : refs)
    if (s.local) locals.push_back(s);
  const ScalarRef& t = !locals.empty() && rng_.chance(60) ? rng_.pick(locals) : rng_.pick(refs);
  Kind k = rng_.chance(88) ? t.kind : (t.kind == Kind::Int ? Kind::Float : Kind::Int);
  Expr value = num(c, k, exprDepth());
  if (rng_.chance(40)) {
    static const char* const ops[] = {"+", "-", "*"};
    std::string op = ops[rng_.below(3)];
    value = binary(prim(t.text), op, value, op == "*" ? P_MUL : P_ADD);
  }
  emit(c, t.text + " = " + value.text + ";");
  spend(c, 1);
  return true;
}

// a[index] = expression;
bool Generator::assignElem(Ctx& c) {
  std::vector<ArrRef> refs = arrRefs(c);
  if (refs.empty()) return false;
  const ArrRef& a = rng_.pick(refs);
  std::string idx = index(c, a);
  Kind k = rng_.chance(90) ? elemOf(a.kind) : (elemOf(a.kind) == Kind::Int ? Kind::Float : Kind::Int);
  Expr value = num(c, k, exprDepth());
  if (rng_.chance(35)) value = binary(prim(a.text + "[" + idx + "]"), "+", value, P_ADD);
  emit(c, a.text + "[" + idx + "] = " + value.text + ";");
  spend(c, 1);
  return true;
}

// if, if/else or an else-if chain.
bool Generator::ifStmt(Ctx& c, int room) {
  if (c.nest >= 4) return false;
  Expr test = cond(c, rng_.chance(8) ? rng_.range(4, 10) : rng_.range(0, 2));
  spend(c, 1);
  if (room < 5 || rng_.chance(25)) {
    std::vector<std::string> inner;
    std::vector<std::string>* saved = c.out;
    c.out = &inner;
    int savedIndent = c.indent;
    c.indent = 0;
    if (!assignScalar(c)) putStmt(c);
    c.indent = savedIndent;
    c.out = saved;
    if (inner.empty()) return false;
    emit(c, "if (" + test.text + ") " + inner.front());
    return true;
  }
  ++c.nest;
  emit(c, "if (" + test.text + ") {");
  ++c.indent;
  int body = std::min(room - 2, rng_.range(1, 4));
  stmts(c, body, std::max(1, (room - 3) / 2));
  --c.indent;
  int r = rng_.below(100);
  if (r < 40 && room >= 7) {
    emit(c, "} else {");
    ++c.indent;
    stmts(c, rng_.range(1, 3), std::max(1, (room - 3) / 2));
    --c.indent;
  } else if (r < 52 && room >= 7) {
    Expr second = cond(c, rng_.range(0, 2));
    emit(c, "} else if (" + second.text + ") {");
    ++c.indent;
    stmts(c, rng_.range(1, 2), std::max(1, (room - 3) / 2));
    --c.indent;
  }
  emit(c, "}");
  --c.nest;
  return true;
}

// A counted loop of one of several shapes, with break and continue now and then.
bool Generator::whileStmt(Ctx& c, int room) {
  if (c.nest >= 4 || c.loops.size() >= 3) return false;
  std::string ctr = counterFor(c);
  if (ctr.empty()) return false;
  int shape = rng_.below(100);
  std::vector<ArrRef> arrays = arrRefs(c);
  bool arrayLoop = shape < 35 && !arrays.empty();
  int bound = arrayLoop ? 32 : rng_.range(2, rng_.chance(70) ? 6 : 12);
  // Each trip costs the body (at least a few statements) and the test.
  if (!affordable(c, static_cast<long>(bound) * 5 + 2)) {
    bound = arrayLoop ? 32 : 2;
    if (!affordable(c, static_cast<long>(bound) * 4 + 2)) return false;
  }
  spend(c, 2);
  Loop loop;
  loop.counter = ctr;
  bool escapeTest = false, down = false, empty = false, pinnedLocal = false, simpleBody = false;
  ++c.nest;
  if (arrayLoop) {
    const ArrRef& a = rng_.pick(arrays);
    loop.array = a.text;
    emit(c, ctr + " = 0;");
    emit(c, "while (" + ctr + " < length(" + a.text + ")) {");
    pinnedLocal = a.local;
    simpleBody = !a.local;
    if (pinnedLocal) c.pinned.push_back(a.text);
    else ++c.simple;
  } else if (shape < 55) {
    loop.bound = bound;
    emit(c, ctr + " = 0;");
    emit(c, "while (" + ctr + " < " + std::to_string(bound) + ") {");
  } else if (shape < 70) {
    loop.bound = bound;
    loop.lowest = 1;
    down = true;
    emit(c, ctr + " = " + std::to_string(bound) + ";");
    emit(c, "while (" + ctr + " > 0) {");
  } else {
    // The test counts: ({ i = i + 1; } i) <= n, with or without a body.
    loop.bound = bound;
    loop.lowest = 1;
    escapeTest = true;
    std::vector<ScalarRef> targets;
    for (const ScalarRef& s : scalarRefs(c, true))
      if (s.local) targets.push_back(s);
    emit(c, ctr + " = 0;");
    if (shape >= 90 && !targets.empty()) {
      const ScalarRef& t = rng_.pick(targets);
      ++c.pure;
      Expr step = num(c, t.kind, rng_.below(2));
      --c.pure;
      emit(c, "while (({ " + ctr + " = " + ctr + " + 1; " + t.text + " = " + t.text + " + " + wrap(step, step.prec <= P_ADD) +
                  "; } " + ctr + ") <= " + std::to_string(bound) + ");");
      spend(c, 3L * bound);
      empty = true;
    } else {
      emit(c, "while (({ " + ctr + " = " + ctr + " + 1; } " + ctr + ") <= " + std::to_string(bound) + ") {");
    }
  }
  if (empty) {
    --c.nest;
    return true;
  }
  c.loops.push_back(loop);
  long savedMult = c.mult;
  c.mult *= bound + 1;
  ++c.indent;
  std::string step = down ? ctr + " = " + ctr + " - 1;" : ctr + " = " + ctr + " + 1;";
  if (rng_.chance(18)) {
    Expr test = cond(c, rng_.range(0, 1));
    if (escapeTest) {
      emit(c, "if (" + test.text + ") continue;");
    } else {
      emit(c, "if (" + test.text + ") {");
      emit(c, "  " + step);
      emit(c, "  continue;");
      emit(c, "}");
    }
  }
  int bodyRoom = std::max(1, std::min(room - 4, rng_.range(2, 12)));
  stmts(c, rng_.range(1, 4), bodyRoom);
  if (rng_.chance(20)) emit(c, "if (" + cond(c, rng_.range(0, 1)).text + ") break;");
  if (!escapeTest) emit(c, step);
  --c.indent;
  emit(c, "}");
  c.mult = savedMult;
  c.loops.pop_back();
  if (pinnedLocal) c.pinned.pop_back();
  if (simpleBody) --c.simple;
  --c.nest;
  return true;
}

// o.m(args); with the result dropped.
bool Generator::callStmt(Ctx& c) {
  if (c.simple || c.pure || c.tier == 0) return false;
  std::vector<ObjRef> objs = objRefs(c);
  for (int attempt = 0; attempt < 4 && !objs.empty(); ++attempt) {
    const ObjRef& o = rng_.pick(objs);
    std::vector<Method> ms;
    for (const Method& m : allMethods(o.cls))
      if (m.tier < c.tier && affordable(c, tierCap(m.tier) + 1)) ms.push_back(m);
    if (ms.empty()) continue;
    const Method& m = rng_.pick(ms);
    std::string args;
    if (!callArgs(c, m, args)) continue;
    spend(c, tierCap(m.tier) + 1);
    emit(c, o.text + "." + m.name + "(" + args + ");");
    return true;
  }
  return false;
}

// putnum, putch or putarray.
bool Generator::putStmt(Ctx& c) {
  int r = rng_.below(100);
  spend(c, 1);
  if (r < 45) {
    Kind k = rng_.chance(60) ? Kind::Int : Kind::Float;
    int depth = rng_.below(3);
    emit(c, "putnum(" + num(c, k, depth).text + ");");
  } else if (r < 85) {
    static const int chars[] = {10, 32, 44, 58, 35, 42};
    std::string ch = rng_.chance(85) ? std::to_string(chars[rng_.below(6)]) : intExpr(c, 1).text;
    emit(c, "putch(" + ch + ");");
  } else {
    std::vector<ArrRef> refs = arrRefs(c);
    if (refs.empty()) return false;
    const ArrRef& a = rng_.pick(refs);
    std::string n = rng_.chance(50) ? "length(" + a.text + ")" : intLiteral().text;
    emit(c, "putarray(" + n + ", " + a.text + ");");
  }
  return true;
}

// if (d > 0) x = e / d; where nothing in e can change d.
bool Generator::guardedDiv(Ctx& c) {
  std::vector<ScalarRef> divs;
  for (const ScalarRef& s : scalarRefs(c, false))
    if (s.kind == Kind::Int) divs.push_back(s);
  std::vector<ScalarRef> targets = scalarRefs(c, true);
  if (divs.empty() || targets.empty()) return false;
  const ScalarRef& d = rng_.pick(divs);
  const ScalarRef& t = rng_.pick(targets);
  ++c.pure;
  Expr dividend = intExpr(c, rng_.range(0, 2));
  --c.pure;
  emit(c, "if (" + d.text + " > 0) " + t.text + " = " + binary(dividend, "/", prim(d.text), P_MUL).text + ";");
  spend(c, 2);
  return true;
}

// a[] = {e1, ..., en}; which gives a a new array of n >= 4 elements.
bool Generator::arrayInit(Ctx& c) {
  if (c.simple) return false;
  std::vector<ArrRef> refs;
  for (const ArrRef& a : arrRefs(c))
    if (!isPinned(c, a.text)) refs.push_back(a);
  if (refs.empty()) return false;
  const ArrRef& a = rng_.pick(refs);
  int n = rng_.range(4, 7);
  std::string list;
  for (int e = 0; e < n; ++e) {
    if (e) list += ", ";
    list += rng_.chance(50) ? num(c, elemOf(a.kind), 0).text : num(c, elemOf(a.kind), 1).text;
  }
  emit(c, a.text + "[] = {" + list + "};");
  spend(c, 1);
  return true;
}

// target = new int[n]; followed by a loop that fills it.
bool Generator::newArray(Ctx& c, const std::string& target, Kind k) {
  std::vector<ArrRef> refs = arrRefs(c);
  std::string size = !refs.empty() && rng_.chance(25) ? "length(" + rng_.pick(refs).text + ")" : std::to_string(rng_.range(4, 16));
  emit(c, target + " = new " + std::string(k == Kind::IntArr ? "int" : "float") + "[" + size + "];");
  spend(c, 1);
  return fillLoop(c, target, k);
}

// A loop that gives every element of target a value.
bool Generator::fillLoop(Ctx& c, const std::string& target, Kind k) {
  std::string ctr = counterFor(c);
  if (ctr.empty()) return false;
  emit(c, ctr + " = 0;");
  emit(c, "while (" + ctr + " < length(" + target + ")) {");
  // The value reads no array: the target's elements have none yet.
  bool times = k == Kind::FloatArr || rng_.chance(50);
  Expr value = binary(prim(ctr), times ? "*" : "+", k == Kind::IntArr ? intLiteral() : floatLiteral(), times ? P_MUL : P_ADD);
  std::vector<std::string> scalars;
  for (const Var& v : c.vars)
    if (v.type.kind == elemOf(k)) scalars.push_back(v.name);
  if (!scalars.empty() && rng_.chance(40)) value = binary(value, "+", prim(rng_.pick(scalars)), P_ADD);
  emit(c, "  " + target + "[" + ctr + "] = " + value.text + ";");
  emit(c, "  " + ctr + " = " + ctr + " + 1;");
  emit(c, "}");
  spend(c, 32L * 3);
  return true;
}

// a = b; between arrays of one kind, or a fresh filled array, or a method's result.
bool Generator::storeArray(Ctx& c) {
  if (c.simple) return false;
  std::vector<ArrRef> refs;
  for (const ArrRef& a : arrRefs(c))
    if (!isPinned(c, a.text)) refs.push_back(a);
  if (refs.empty()) return false;
  const ArrRef& t = rng_.pick(refs);
  int r = rng_.below(100);
  if (r < 30 && c.loops.size() < 3 && affordable(c, 100)) return newArray(c, t.text, t.kind);
  if (r < 60) {
    Expr call;
    if (callExpr(c, t.kind, call)) {
      emit(c, t.text + " = " + call.text + ";");
      return true;
    }
  }
  std::vector<ArrRef> sources;
  for (const ArrRef& a : arrRefs(c))
    if (a.kind == t.kind && a.text != t.text) sources.push_back(a);
  if (sources.empty()) return false;
  emit(c, t.text + " = " + rng_.pick(sources).text + ";");
  spend(c, 1);
  return true;
}

// target = new C(); target.setup(seed); for a class C that fits target's type.
void Generator::createObject(Ctx& c, const std::string& target, int cls, const std::string& seedArg) {
  emit(c, target + " = new " + classes_[static_cast<size_t>(cls)].name + "();");
  emit(c, target + ".setup(" + seedArg + ");");
  spend(c, setupCost(cls) + 2);
}

// o = new C(); o.setup(...); or o = another object, for an object local or field.
bool Generator::newObject(Ctx& c) {
  if (c.simple) return false;
  std::vector<ObjRef> targets;
  for (const Var& v : c.vars)
    if (v.type.kind == Kind::Obj) targets.push_back({v.name, v.type.cls});
  if (c.cls >= 0)
    for (const Field& f : allFields(c.cls))
      if (f.type.kind == Kind::Obj) targets.push_back({"this." + f.name, f.type.cls});
  if (targets.empty()) return false;
  const ObjRef& t = rng_.pick(targets);
  int fam = classes_[static_cast<size_t>(t.cls)].family;
  std::vector<int> fits;
  for (int m : families_[static_cast<size_t>(fam)].members)
    if (isSubclass(m, t.cls)) fits.push_back(m);
  int cls = rng_.pick(fits);
  if (c.tier >= 1 && rng_.chance(60) && affordable(c, setupCost(cls) + 2)) {
    // The argument reads only local scalars: the new object's fields have no
    // values until its setup has run.
    std::string arg = intLiteral().text;
    std::vector<std::string> scalars;
    for (const Var& v : c.vars)
      if (isScalar(v.type.kind)) scalars.push_back(v.name);
    if (!scalars.empty() && rng_.chance(60)) arg = rng_.pick(scalars) + " + " + arg;
    createObject(c, t.text, cls, arg);
    return true;
  }
  std::vector<ObjRef> sources;
  for (const ObjRef& o : objRefs(c))
    if (o.text != t.text && isSubclass(o.cls, t.cls)) sources.push_back(o);
  if (sources.empty()) return false;
  emit(c, t.text + " = " + rng_.pick(sources).text + ";");
  spend(c, 1);
  return true;
}

// ({ statements } y) = value; an escape expression as the place stored to.
bool Generator::escapeStore(Ctx& c) {
  std::vector<ScalarRef> locals;
  for (const ScalarRef& s : scalarRefs(c, true))
    if (s.local) locals.push_back(s);
  if (locals.size() < 2) return false;
  const ScalarRef& a = rng_.pick(locals);
  const ScalarRef& b = rng_.pick(locals);
  if (a.text == b.text) return false;
  ++c.pure;
  Expr first = num(c, a.kind, 1);
  Expr value = num(c, b.kind, rng_.below(3));
  --c.pure;
  emit(c, "({ " + a.text + " = " + first.text + "; } " + b.text + ") = " + value.text + ";");
  spend(c, 2);
  return true;
}

// { statements } as a nested statement.
bool Generator::block(Ctx& c, int room) {
  if (c.nest >= 4) return false;
  ++c.nest;
  emit(c, "{");
  ++c.indent;
  stmts(c, rng_.range(1, 3), room - 2);
  --c.indent;
  emit(c, "}");
  --c.nest;
  return true;
}

// if (test) return value; in a class method.
bool Generator::earlyReturn(Ctx& c, const Method* m) {
  if (c.cls < 0 || !m || m->tier == kTierSetup) return false;
  std::string value = returnValue(c, m->ret);
  if (value.empty()) return false;
  emit(c, "if (" + cond(c, rng_.range(0, 2)).text + ") return " + value + ";");
  spend(c, 1);
  return true;
}

// The text of a value of type ret that a return statement can give back.
std::string Generator::returnValue(Ctx& c, const Type& ret) {
  if (isScalar(ret.kind)) return num(c, ret.kind, exprDepth()).text;
  if (isArray(ret.kind)) {
    std::vector<ArrRef> refs;
    for (const ArrRef& a : arrRefs(c))
      if (a.kind == ret.kind) refs.push_back(a);
    return refs.empty() ? "" : rng_.pick(refs).text;
  }
  std::vector<ObjRef> refs;
  for (const ObjRef& o : objRefs(c))
    if (isSubclass(o.cls, ret.cls)) refs.push_back(o);
  return refs.empty() ? "" : rng_.pick(refs).text;
}

// ---------------------------------------------------------------- methods, classes, main

// The text of method m of class cls, about targetLines lines.
std::vector<std::string> Generator::method(int cls, const Method& m, int targetLines) {
  const ClassInfo& ci = classes_[static_cast<size_t>(cls)];
  int family = ci.family;
  Ctx c;
  c.cls = cls;
  c.tier = m.tier == kTierSetup ? 0 : m.tier;
  c.cap = tierCap(m.tier);
  currentMethod_ = &m;
  std::vector<std::string> body;
  c.out = &body;

  std::string formals;
  std::vector<std::string> used;
  for (const Formal& f : m.formals) {
    if (!formals.empty()) formals += ", ";
    formals += typeText(f.type, classes_) + " " + f.name;
    c.vars.push_back({f.name, f.type});
    used.push_back(f.name);
  }
  std::string header = "public " + typeText(m.ret, classes_) + " " + m.name + "(" + formals + ") {";

  // A short accessor now and then: the whole method on one line.
  if (m.tier == 0 && targetLines < 12 && rng_.chance(50) && isScalar(m.ret.kind)) {
    c.pure = 1;
    std::string value = returnValue(c, m.ret);
    return {"  " + header + " return " + value + "; }"};
  }

  // Locals, each with a value before the first statement that can read it.
  std::vector<std::string> decls;
  bool isRun = m.tier == kTierRun;
  int localCount = std::min(7, rng_.range(1, 2 + targetLines / 8));
  if (isRun) localCount = std::max(localCount, 3);
  std::vector<Var> pendingObjects, pendingArrays;
  bool needArray = isArray(m.ret.kind);
  for (int k = 0; k < localCount || needArray; ++k) {
    int r = rng_.below(100);
    if (isRun && k < 2) r = 90;  // run works on objects of its family
    Var v;
    if (k >= localCount) v.type = m.ret;  // an array for the result
    else if (r < 36) v.type = {Kind::Int, -1};
    else if (r < 60) v.type = {Kind::Float, -1};
    else if (r < 72) v.type = {Kind::IntArr, -1};
    else if (r < 82) v.type = {Kind::FloatArr, -1};
    else if (m.tier != kTierSetup) v.type = objectTypeFor(family, m.tier >= 1);
    else v.type = {Kind::Int, -1};
    if (needArray && v.type.kind == m.ret.kind) needArray = false;
    const auto& pool = isScalar(v.type.kind) ? kScalarLocals : isArray(v.type.kind) ? kArrayLocals : kObjectLocals;
    v.name = freshName(used, pool);
    std::string decl = typeText(v.type, classes_) + " " + v.name;
    bool pending = false;
    if (v.type.kind == Kind::Int) {
      std::string sign = rng_.chance(15) ? "-" : "";
      decl += " = " + sign + intLiteral().text;
    } else if (v.type.kind == Kind::Float) {
      std::string sign = rng_.chance(15) ? "-" : "";
      decl += " = " + sign + (rng_.chance(70) ? floatLiteral().text : intLiteral().text);
    } else if (isArray(v.type.kind) && rng_.chance(50)) {
      int n = rng_.range(4, 8);
      decl += " = {";
      for (int e = 0; e < n; ++e) {
        if (e) decl += ", ";
        if (rng_.chance(12)) decl += "-";
        decl += v.type.kind == Kind::IntArr ? intLiteral().text : floatLiteral().text;
      }
      decl += "}";
    } else if (isArray(v.type.kind)) {
      pendingArrays.push_back(v);
      pending = true;
    } else {
      pendingObjects.push_back(v);
      pending = true;
    }
    decls.push_back("    " + decl + ";");
    if (!pending) c.vars.push_back(v);
  }
  c.indent = 2;

  // setup gives the fields their values: every object field first.
  if (m.tier == kTierSetup) {
    if (rng_.chance(70)) emit(c, "this.id = seed;");
    for (const Field& f : allFields(cls)) {
      if (f.type.kind != Kind::Obj) continue;
      if (classes_[static_cast<size_t>(f.type.cls)].family == family) {
        emit(c, "this." + f.name + " = this;");
      } else {
        const Family& peer = families_[static_cast<size_t>(classes_[static_cast<size_t>(f.type.cls)].family)];
        std::vector<int> fits;
        for (int mm : peer.members)
          if (isSubclass(mm, f.type.cls)) fits.push_back(mm);
        int pick = rng_.pick(fits);
        emit(c, "this." + f.name + " = new " + classes_[static_cast<size_t>(pick)].name + "();");
        emit(c, "this." + f.name + ".setup(seed + " + std::to_string(rng_.range(1, 9)) + ");");
      }
    }
    for (const Field& f : ci.fields)
      if (isScalar(f.type.kind) && rng_.chance(60)) {
        ++c.pure;
        bool times = rng_.chance(50);
        Expr v = binary(prim("seed"), times ? "*" : "+", num(c, f.type.kind, 0), times ? P_MUL : P_ADD);
        --c.pure;
        emit(c, "this." + f.name + " = " + v.text + ";");
      }
  }
  // Object locals: this, an object in reach, or a new object set up at once.
  for (const Var& v : pendingObjects) {
    std::vector<ObjRef> sources;
    for (const ObjRef& o : objRefs(c))
      if (isSubclass(o.cls, v.type.cls)) sources.push_back(o);
    bool fresh = sources.empty() || (m.tier >= 1 && rng_.chance(isRun ? 85 : 40));
    if (fresh) {
      std::vector<int> fits;
      for (int mm : families_[static_cast<size_t>(classes_[static_cast<size_t>(v.type.cls)].family)].members)
        if (isSubclass(mm, v.type.cls)) fits.push_back(mm);
      int pick = rng_.pick(fits);
      createObject(c, v.name, pick, (isRun ? "seed + " : "") + std::to_string(rng_.range(1, 30)));
    } else {
      emit(c, v.name + " = " + rng_.pick(sources).text + ";");
    }
    c.vars.push_back(v);
  }
  // Array locals without an initial list: a new filled array or an array in reach.
  for (const Var& v : pendingArrays) {
    std::vector<ArrRef> sources;
    for (const ArrRef& a : arrRefs(c))
      if (a.kind == v.type.kind) sources.push_back(a);
    if (sources.empty() || rng_.chance(55)) newArray(c, v.name, v.type.kind);
    else emit(c, v.name + " = " + rng_.pick(sources).text + ";");
    c.vars.push_back(v);
  }

  // The body proper, then the result.
  int counterLines = 2;
  int room = targetLines - 3 - static_cast<int>(decls.size()) - counterLines;
  while (static_cast<int>(body.size()) < room) stmt(c, std::min(14, room - static_cast<int>(body.size())));
  std::string value = returnValue(c, m.ret);
  if (value.empty()) value = m.ret.kind == Kind::Obj ? "this" : "0";
  if (m.tier == kTierSetup && rng_.chance(50)) value = "0";
  emit(c, "return " + value + ";");

  std::vector<std::string> lines;
  lines.push_back("  " + header);
  lines.insert(lines.end(), decls.begin(), decls.end());
  for (const std::string& ctr : c.counters) lines.push_back("    int " + ctr + " = 0;");
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("  }");
  currentMethod_ = nullptr;
  return lines;
}

// Writes the text of class cls within about lineBudget lines.
void Generator::classText(int cls, int lineBudget) {
  ClassInfo& ci = classes_[static_cast<size_t>(cls)];
  std::vector<std::string> text;
  if (rng_.chance(40)) {
    static std::vector<std::string> comments(std::begin(kComments), std::end(kComments));
    text.push_back("// " + ci.name + ": " + rng_.pick(comments));
  }
  std::string head = "public class " + ci.name;
  if (ci.parent >= 0) head += " extends " + classes_[static_cast<size_t>(ci.parent)].name;
  text.push_back(head + " {");
  for (const Field& f : ci.fields) {
    std::string line = "  " + typeText(f.type, classes_) + " " + f.name;
    if (!f.init.empty()) line += " = " + f.init;
    text.push_back(line + ";");
  }
  int methodBudget = lineBudget - static_cast<int>(text.size()) - 1;
  int count = static_cast<int>(ci.methods.size());
  // Weights: setup is short, run and higher tiers longer.
  std::vector<int> weights;
  int total = 0;
  for (const Method& m : ci.methods) {
    int w = m.tier == kTierSetup ? 2 : m.tier == kTierRun ? 5 : 3 + m.tier + rng_.range(0, 2);
    weights.push_back(w);
    total += w;
  }
  int spent = 0;
  for (int k = 0; k < count; ++k) {
    int left = methodBudget - spent - (count - k - 1);  // blank lines between methods
    int share = k + 1 == count ? left : methodBudget * weights[static_cast<size_t>(k)] / total;
    if (ci.methods[static_cast<size_t>(k)].tier == kTierSetup) share = std::max(share, 6 + 3 * static_cast<int>(allFields(cls).size() / 2));
    std::vector<std::string> lines = method(cls, ci.methods[static_cast<size_t>(k)], std::max(5, share));
    if (k) {
      text.push_back("");
      ++spent;
    }
    text.insert(text.end(), lines.begin(), lines.end());
    spent += static_cast<int>(lines.size());
  }
  text.push_back("}");
  classes_[static_cast<size_t>(cls)].text = text;
}

// The main method, exactly lines lines long when lines >= mainMinimum: it
// reads the input, runs every family twice, and prints a checksum.
std::vector<std::string> Generator::mainMethod(int lines) {
  std::vector<std::string> head = {
      "public int main() {",
      "  class Task t;",
      "  int acc = 0;",
      "  int round = 0;",
      "  int n = 0;",
      "  int c = 0;",
      "  float f = 0.5;",
      "  int sum = 1;",
      "  float mix = 2.25;",
      "  int[] input = {0, 0, 0, 0, 0, 0, 0, 0};",
      "  float[] weights = {0.5, 1.5, 2.5, 3.5};",
      "  int i = 0;",
      "  int j = 0;",
      "  int k = 0;"};
  std::vector<std::string> body = {
      "  // the input is optional: at its end getarray, getnum and getch give 0, 0.0 and -1",
      "  n = getarray(input);",
      "  f = getnum();",
      "  c = getch();",
      "  starttime();",
      "  while (round < 2) {"};
  size_t perBlock = 40;
  for (size_t b = 0; b < families_.size(); b += perBlock) {
    body.push_back("    {");
    for (size_t g = b; g < std::min(families_.size(), b + perBlock); ++g) {
      const Family& fam = families_[g];
      int cls = rng_.pick(fam.members);
      body.push_back("      t = new " + classes_[static_cast<size_t>(cls)].name + "();");
      body.push_back("      t.setup(acc / " + std::to_string(rng_.range(2, 9)) + " + round);");
      body.push_back("      acc = acc + t.run(round + " + std::to_string(rng_.range(0, 9)) + ");");
    }
    body.push_back("    }");
  }
  body.push_back("    round = round + 1;");
  body.push_back("  }");
  body.push_back("  stoptime();");
  std::vector<std::string> tail = {"  putnum(acc);", "  putch(10);", "  putnum(sum + mix);", "  putch(10);",
                                   "  putarray(n, input);", "  return 0;", "}"};

  // Statements of main's own until the line count is met.
  Ctx ctx;
  ctx.cls = -1;
  ctx.tier = 0;
  ctx.cap = 20000;
  ctx.indent = 1;
  ctx.vars = {{"acc", {Kind::Int, -1}}, {"n", {Kind::Int, -1}},        {"c", {Kind::Int, -1}},
              {"f", {Kind::Float, -1}}, {"sum", {Kind::Int, -1}},      {"mix", {Kind::Float, -1}},
              {"input", {Kind::IntArr, -1}}, {"weights", {Kind::FloatArr, -1}}};
  ctx.counters = {"i", "j", "k"};
  std::vector<std::string> filler;
  int want = lines - static_cast<int>(head.size() + body.size() + tail.size());
  while (static_cast<int>(filler.size()) < want) {
    int left = want - static_cast<int>(filler.size());
    std::vector<std::string> piece;
    ctx.out = &piece;
    stmt(ctx, std::min(12, left));
    if (static_cast<int>(piece.size()) > left) {
      piece.clear();
      assignScalar(ctx);
    }
    filler.insert(filler.end(), piece.begin(), piece.end());
  }
  std::vector<std::string> result = head;
  result.insert(result.end(), body.begin(), body.end());
  result.insert(result.end(), filler.begin(), filler.end());
  result.insert(result.end(), tail.begin(), tail.end());
  return result;
}

// Builds the classes family by family, then main to fill the lines left.
std::string Generator::program() {
  buildRoot();
  // Lines so far: every class's text and the blank line that parts it from
  // the one before (main's blank line included).
  int used = static_cast<int>(classes_[0].text.size()) + 1;
  do {
    int remaining = target_ - used - mainMinimum(static_cast<int>(families_.size()) + 1);
    if (!families_.empty() && remaining < 70) break;
    int classCount = rng_.range(2, 5);
    int budget = 0;
    for (int k = 0; k < classCount; ++k) budget += rng_.range(85, 115);
    // Leave no remainder too small for one more family.
    if (budget > remaining || remaining - budget < 170) {
      budget = std::max(60, remaining);
      classCount = std::max(1, std::min(5, (budget + 50) / 100));
      if (budget >= 140) classCount = std::max(2, classCount);
    }
    size_t before = classes_.size();
    buildFamily(budget - classCount, classCount);
    for (size_t k = before; k < classes_.size(); ++k) used += static_cast<int>(classes_[k].text.size()) + 1;
  } while (true);

  std::vector<std::string> mainLines = mainMethod(std::max(mainMinimum(static_cast<int>(families_.size())), target_ - used));
  std::string out;
  for (const std::string& l : mainLines) out += l + "\n";
  out += "\n";
  // Classes in creation order, except that a subclass now and then comes
  // before its parent (the class pass allows that).
  std::vector<int> order;
  for (size_t k = 0; k < classes_.size(); ++k) order.push_back(static_cast<int>(k));
  for (size_t k = 1; k + 1 < order.size(); ++k)
    if (classes_[static_cast<size_t>(order[k + 1])].parent == order[k] && rng_.chance(10)) std::swap(order[k], order[k + 1]);
  for (size_t k = 0; k < order.size(); ++k) {
    for (const std::string& l : classes_[static_cast<size_t>(order[k])].text) out += l + "\n";
    if (k + 1 < order.size()) out += "\n";
  }
  return out;
}

// Whether text is a decimal number of at most 19 digits (no sign, no space).
bool isNumber(const char* text) {
  size_t n = std::strlen(text);
  return n > 0 && n <= 19 && std::strspn(text, "0123456789") == n;
}

}  // namespace

// Reads LINES and SEED and prints the program.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bremgen LINES SEED\n", stderr);
    return 2;
  }
  long long lines = isNumber(argv[1]) ? std::strtoll(argv[1], nullptr, 10) : -1;
  if (lines < 100 || lines > 50000000) {
    std::fputs("bremgen: LINES must be a number from 100 to 50000000\n", stderr);
    return 2;
  }
  if (!isNumber(argv[2])) {
    std::fputs("bremgen: SEED must be a number from 0 to 9999999999999999999\n", stderr);
    return 2;
  }
  uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  Generator gen(static_cast<int>(lines), seed);
  std::string text = gen.program();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::perror("bremgen: write");
    return 1;
  }
  return 0;
}
