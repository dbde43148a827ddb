// The order in which new fills an object, checked against a model that
// builds every class's member tables the plain way: a class enters its own
// members in declaration order, then copies its parent's members, walking the
// parent's table from its most recent binding back, leaving out the names it
// declares itself; new walks the class's tables from the most recent binding
// back. Random class forests (parents declared before or after their
// children, overrides at any depth, fields with and without initial values,
// class-typed fields) are compared statement by statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "front/bremast.h"
#include "front/lexer.h"
#include "parser.tab.h"
#include "semant/semant.h"
#include "support/util.h"

namespace {

// One class of a generated program.
struct GenClass {
  int parent = -1;                    // index of the parent class, -1 for none
  std::vector<std::string> fields;    // own fields in declaration order
  std::vector<int> fieldInit;         // initial value, 0 for none, -1 for class-typed
  std::vector<std::string> methods;   // own methods in declaration order
};

// A member as the model's tables hold it: its name and the text new stores
// for it ("F<value>" for an initialised field, "M<Class$method>" for a
// method, "" for a field new leaves alone).
struct ModelMember {
  std::string name, stored;
};

// The members of class c in the order the class enters them into its table.
std::vector<ModelMember> entryOrder(const std::vector<GenClass> &cs, int c, bool fields);

// The members of class c in the order a walk from its most recent binding
// visits them.
std::vector<ModelMember> bindingOrder(const std::vector<GenClass> &cs, int c, bool fields) {
  std::vector<ModelMember> e = entryOrder(cs, c, fields);
  return std::vector<ModelMember>(e.rbegin(), e.rend());
}

std::vector<ModelMember> entryOrder(const std::vector<GenClass> &cs, int c, bool fields) {
  std::vector<ModelMember> out;
  const GenClass &k = cs[c];
  std::string cname = "C" + std::to_string(c);
  const std::vector<std::string> &own = fields ? k.fields : k.methods;
  for (size_t i = 0; i < own.size(); i++) {
    std::string stored;
    if (!fields) stored = "M" + cname + "$" + own[i];
    else if (k.fieldInit[i] > 0) stored = "F" + std::to_string(k.fieldInit[i]);
    out.push_back({own[i], stored});
  }
  if (k.parent >= 0)
    for (const ModelMember &m : bindingOrder(cs, k.parent, fields))
      if (std::find(own.begin(), own.end(), m.name) == own.end()) out.push_back(m);
  return out;
}

// What new C<c>() should store, in order.
std::vector<std::string> expectedStores(const std::vector<GenClass> &cs, int c) {
  std::vector<std::string> out;
  for (bool fields : {true, false})
    for (const ModelMember &m : bindingOrder(cs, c, fields))
      if (!m.stored.empty()) out.push_back(m.stored);
  return out;
}

// A random forest of n classes; the list order is shuffled so that parents
// are declared before or after their children.
std::vector<GenClass> randomClasses(std::mt19937 &rng, int n) {
  std::vector<GenClass> cs(n);
  int nextValue = 1;
  for (int i = 0; i < n; i++) {
    GenClass &k = cs[i];
    k.parent = (i > 0 && rng() % 5 != 0) ? static_cast<int>(rng() % i) : -1;
    int nf = rng() % 4;
    for (int f = 0; f < nf; f++) {
      k.fields.push_back("f" + std::to_string(i) + "_" + std::to_string(f));
      int kind = rng() % 4;
      k.fieldInit.push_back(kind == 0 ? 0 : kind == 1 ? -1 : nextValue++);
    }
    std::vector<std::string> pool = {"m0", "m1", "m2", "m3", "m4", "m5"};
    std::shuffle(pool.begin(), pool.end(), rng);
    pool.resize(rng() % 4);
    k.methods = pool;
  }
  return cs;
}

// The brem source of the forest, classes listed in the given order, with a
// main method that creates one object of each class.
std::string sourceOf(const std::vector<GenClass> &cs, const std::vector<int> &listOrder) {
  std::string s = "public int main() {\n";
  for (size_t c = 0; c < cs.size(); c++) s += "  class C" + std::to_string(c) + " v" + std::to_string(c) + ";\n";
  for (size_t c = 0; c < cs.size(); c++) s += "  v" + std::to_string(c) + " = new C" + std::to_string(c) + "();\n";
  s += "  return 0;\n}\n";
  for (int c : listOrder) {
    const GenClass &k = cs[c];
    s += "public class C" + std::to_string(c);
    if (k.parent >= 0) s += " extends C" + std::to_string(k.parent);
    s += " {\n";
    for (size_t f = 0; f < k.fields.size(); f++) {
      if (k.fieldInit[f] < 0) s += "  class C0 " + k.fields[f] + ";\n";
      else if (k.fieldInit[f] == 0) s += "  int " + k.fields[f] + ";\n";
      else s += "  int " + k.fields[f] + " = " + std::to_string(k.fieldInit[f]) + ";\n";
    }
    for (const std::string &m : k.methods) s += "  public int " + m + "() { return 0; }\n";
    s += "}\n";
  }
  return s;
}

// The stores of a statement into object slots, in execution order.
void slotStores(T_stm s, std::vector<std::string> &out) {
  if (!s) return;
  if (s->kind == T_SEQ) {
    slotStores(s->u.SEQ.left, out);
    slotStores(s->u.SEQ.right, out);
  } else if (s->kind == T_MOVE && s->u.MOVE.dst->kind == T_MEM) {
    T_exp v = s->u.MOVE.src;
    if (v->kind == T_CONST) out.push_back("F" + std::to_string(v->u.CONST));
    else if (v->kind == T_NAME) out.push_back(std::string("M") + S_name(v->u.NAME));
  }
}

// The stores of each new in main, one list per statement v<c> = new C<c>().
std::vector<std::vector<std::string>> actualStores(T_funcDecl mainFn) {
  std::vector<T_stm> moves;
  std::vector<T_stm> stack = {mainFn->stm};
  while (!stack.empty()) {
    T_stm s = stack.back();
    stack.pop_back();
    if (!s) continue;
    if (s->kind == T_SEQ) {
      stack.push_back(s->u.SEQ.right);
      stack.push_back(s->u.SEQ.left);
    } else if (s->kind == T_MOVE && s->u.MOVE.src->kind == T_ESEQ) {
      moves.push_back(s);
    }
  }
  std::vector<std::vector<std::string>> out;
  for (T_stm m : moves) {
    out.emplace_back();
    slotStores(m->u.MOVE.src->u.ESEQ.stm, out.back());
  }
  return out;
}

// Analyses one random program and exits 0 when every new stores what the
// model says, 1 (with the first difference on stderr) otherwise.
void checkOneProgram(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<GenClass> cs = randomClasses(rng, 2 + rng() % 9);
  std::vector<int> order(cs.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), rng);
  std::string src = sourceOf(cs, order);
  int status = U_runWithLargeStack([&] {
    LEX_reset(src);
    root = nullptr;
    yyparse();
    T_funcDeclList fs = transA_Prog(stderr, root, 8);
    std::vector<std::vector<std::string>> got = actualStores(fs->head);
    if (got.size() != cs.size()) {
      fprintf(stderr, "%zu objects created, expected %zu\n%s", got.size(), cs.size(), src.c_str());
      return 1;
    }
    for (size_t c = 0; c < cs.size(); c++) {
      std::vector<std::string> want = expectedStores(cs, static_cast<int>(c));
      if (got[c] != want) {
        std::string g, w;
        for (auto &x : got[c]) g += x + " ";
        for (auto &x : want) w += x + " ";
        fprintf(stderr, "new C%zu stores: %s\nexpected: %s\n%s", c, g.c_str(), w.c_str(), src.c_str());
        return 1;
      }
    }
    return 0;
  });
  std::exit(status);
}

TEST(MemberOrderDeathTest, NewFillsFieldsAndMethodsInTableOrder) {
  for (unsigned seed = 1; seed <= 60; seed++)
    EXPECT_EXIT(checkOneProgram(seed), testing::ExitedWithCode(0), "^$") << "seed " << seed;
}

}  // namespace
