// Interned symbols, pointer-keyed tables and scoped symbol tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/symbol.h"
#include "support/table.h"

// Interning goes by text, so two buffers with equal bytes give one symbol. EXPECT_EQ on S_name(a)
// compares addresses: the symbol must keep pointing at the buffer it was first made from, not at a
// later one.
TEST(Symbol, InterningKeepsTheFirstBuffer) {
  char first[] = "interned_twice";
  char second[] = "interned_twice";
  S_symbol a = S_Symbol(first);
  S_symbol b = S_Symbol(second);
  EXPECT_EQ(a, b);
  EXPECT_EQ(S_name(a), first);
  EXPECT_EQ(S_Symbol(""), S_Symbol(""));
  EXPECT_STREQ(S_name(S_Symbol("")), "");
}

// A new symbol is put at the head of its bucket, so its `next` is the symbol
// interned last into the same bucket. Characters count as signed bytes.
TEST(Symbol, BucketChains) {
  // The order of these calls matters: p1 must be interned straight after p0, since another new
  // symbol in bucket 0 between them would become p1's neighbour instead.
  S_symbol p0 = S_Symbol("bucket_probe_68");   // bucket 0
  S_symbol p1 = S_Symbol("bucket_probe_182");  // bucket 0
  EXPECT_EQ(p1->next, p0);

  // The hex escape ends before the t, which is no hex digit, so the name is three bytes. As a
  // signed byte 0xe9 counts as -23, as an unsigned one as 233.
  S_symbol high = S_Symbol("\xe9t\xe9");        // bucket 99 with signed bytes
  S_symbol p2 = S_Symbol("bucket_probe_136");  // bucket 99
  EXPECT_EQ(p2->next, high);
}

TEST(Symbol, LinkJoinsWithDollar) {
  S_symbol m = S_link(S_Symbol("A"), S_Symbol("m"));
  EXPECT_EQ(m, S_Symbol("A$m"));
  EXPECT_STREQ(S_name(m), "A$m");
}

TEST(Table, ShadowPopAndBinders) {
  TAB_table t = TAB_empty();
  int k1, k2, v1, v2, v3;
  EXPECT_EQ(TAB_top(t), nullptr);
  EXPECT_EQ(TAB_look(t, &k1), nullptr);
  EXPECT_EQ(TAB_getBinder(t, &k1), nullptr);

  TAB_enter(t, &k1, &v1);
  TAB_enter(t, &k2, &v2);
  TAB_enter(t, &k1, &v3);
  EXPECT_EQ(TAB_look(t, &k1), &v3);
  EXPECT_EQ(TAB_top(t), &k1);

  // A binder sits in two chains: next leads to older binders of its bucket, while prevtop names
  // the key that was on top when it was entered, here k2.
  TAB_binder b = TAB_getBinder(t, &k1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->key, &k1);
  EXPECT_EQ(b->value, &v3);
  EXPECT_EQ(b->prevtop, &k2);
  ASSERT_NE(b->next, nullptr);  // the shadowed binder of the same key
  EXPECT_EQ(b->next->value, &v1);

  // Pops undo the enters one at a time in reverse: k1 with v3, k2 with v2, then k1 with v1. After
  // each pop the look must give what was visible before the matching enter.
  EXPECT_EQ(TAB_pop(t), &k1);
  EXPECT_EQ(TAB_look(t, &k1), &v1);
  EXPECT_EQ(TAB_top(t), &k2);
  EXPECT_EQ(TAB_pop(t), &k2);
  EXPECT_EQ(TAB_look(t, &k2), nullptr);
  EXPECT_EQ(TAB_pop(t), &k1);
  EXPECT_EQ(TAB_top(t), nullptr);
  EXPECT_EQ(TAB_look(t, &k1), nullptr);
}

TEST(Table, WalkByTopAndPrevtop) {
  TAB_table t = TAB_empty();
  int keys[5], values[5];
  for (int i = 0; i < 5; i++) TAB_enter(t, &keys[i], &values[i]);
  std::vector<int> seen;
  // This walk needs distinct keys. TAB_getBinder gives the newest binder of a key, so after
  // entering k1, k2, k1 the walk would go k1, k2, k1, k2 without end.
  for (void *k = TAB_top(t); k; k = TAB_getBinder(t, k)->prevtop) {
    TAB_binder b = TAB_getBinder(t, k);
    EXPECT_EQ(b->value, &values[static_cast<int *>(k) - keys]);
    seen.push_back(static_cast<int>(static_cast<int *>(k) - keys));
  }
  EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1, 0}));
}

namespace {
// The dump callback receives just a key and a value, so the table it looks into has to be
// reachable from here.
TAB_table dumped;
std::vector<std::pair<void *, void *>> shown;
std::vector<void *> visibleDuringShow;  // what TAB_look(key) gave during each call
int ka, kb, kc, va, vb, vc, vb2;

void record(void *key, void *value) {
  shown.push_back({key, value});
  visibleDuringShow.push_back(TAB_look(dumped, key));
}
void neverCalled(void *, void *) { ADD_FAILURE() << "callback on an empty table"; }
}  // namespace

TEST(Table, DumpShowsMostRecentFirstAndRestores) {
  TAB_dump(TAB_empty(), neverCalled);

  dumped = TAB_empty();
  TAB_enter(dumped, &ka, &va);
  TAB_enter(dumped, &kb, &vb);
  TAB_enter(dumped, &kc, &vc);
  TAB_enter(dumped, &kb, &vb2);  // shadows b
  shown.clear();
  visibleDuringShow.clear();
  TAB_dump(dumped, record);

  std::vector<std::pair<void *, void *>> expected = {{&kb, &vb2}, {&kc, &vc}, {&kb, &vb}, {&ka, &va}};
  EXPECT_EQ(shown, expected);
  // The binding being shown and every later one are hidden meanwhile.
  std::vector<void *> visible = {&vb, nullptr, nullptr, nullptr};
  // While vb2 is shown its binder is already off the table, so looking up kb finds the older vb.
  // The other three keys have no older binding left and give null.
  EXPECT_EQ(visibleDuringShow, visible);

  EXPECT_EQ(TAB_top(dumped), &kb);
  EXPECT_EQ(TAB_look(dumped, &kb), &vb2);
  EXPECT_EQ(TAB_look(dumped, &kc), &vc);
  EXPECT_EQ(TAB_look(dumped, &ka), &va);
  EXPECT_EQ(TAB_pop(dumped), &kb);
  EXPECT_EQ(TAB_look(dumped, &kb), &vb);
}

TEST(Table, ManyKeys) {
  TAB_table t = TAB_empty();
  // Key i gets the address of key n - 1 - i as its value. As n is even, no key is its own value,
  // so mixing up keys and values would show.
  const int n = 200000;
  std::vector<int> keys(n);
  for (int i = 0; i < n; i++) TAB_enter(t, &keys[i], &keys[n - 1 - i]);
  for (int i = 0; i < n; i++) ASSERT_EQ(TAB_look(t, &keys[i]), &keys[n - 1 - i]);
  for (int i = n - 1; i >= 0; i--) ASSERT_EQ(TAB_pop(t), &keys[i]);
  EXPECT_EQ(TAB_top(t), nullptr);
}

TEST(Scope, EndScopeRestoresOuterBindings) {
  S_table t = S_empty();
  S_symbol x = S_Symbol("x");
  S_symbol y = S_Symbol("y");
  int one, two, three;
  S_enter(t, y, &three);
  S_beginScope(t);
  S_enter(t, x, &one);
  S_beginScope(t);
  S_enter(t, x, &two);
  S_enter(t, y, &two);
  // Ending the inner scope removes both bindings to two. x falls back to the outer scope's one, y
  // to three from before both scopes.
  S_endScope(t);
  EXPECT_EQ(S_look(t, x), &one);
  EXPECT_EQ(S_look(t, y), &three);
  EXPECT_EQ(S_getBinder(t, x)->value, &one);
}

TEST(Scope, ProgramNameMarkDoesNotEndAScope) {
  S_table t = S_empty();
  S_symbol userMark = S_Symbol("<mark>");
  S_symbol z = S_Symbol("z");
  int v;
  S_enter(t, z, &v);
  S_beginScope(t);
  S_enter(t, userMark, &v);
  S_enter(t, S_Symbol("w"), &v);
  S_endScope(t);
  // If the scope's own mark were the interned symbol of this text, S_endScope would stop at the
  // user's entry and leave the real mark's binder behind under this same key.
  EXPECT_EQ(S_look(t, userMark), nullptr);
  EXPECT_EQ(S_look(t, S_Symbol("w")), nullptr);
  EXPECT_EQ(S_look(t, z), &v);
}

namespace {
std::vector<std::string> dumpedNames;
void recordName(S_symbol sym, void *) { dumpedNames.push_back(S_name(sym)); }
}  // namespace

TEST(Scope, DumpShowsScopeMarks) {
  S_table t = S_empty();
  int v;
  S_enter(t, S_Symbol("a"), &v);
  S_beginScope(t);
  S_enter(t, S_Symbol("b"), &v);
  dumpedNames.clear();
  S_dump(t, recordName);
  EXPECT_EQ(dumpedNames, (std::vector<std::string>{"b", "<mark>", "a"}));
}
