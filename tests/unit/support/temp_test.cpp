// Temporaries, labels, their list sets and the name maps.
#include "support/temp.h"

#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

TEST(Temp, CountersStartAt100AndL0) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  // The checks are gathered in ok because the child process can report back just its exit code.
  // Label numbers are shared by all prefixes: after L0 and L1, prefix C gives C2.
  EXPECT_EXIT(
      {
        bool ok = Temp_counter() == 100 && Temp_labelCounter() == 0;
        Temp_temp t = Temp_newtemp(T_int);
        ok = ok && t->num == 100 && Temp_newtemp(T_int)->num == 101;
        ok = ok && std::string(Temp_labelstring(Temp_newlabel())) == "L0";
        ok = ok && std::string(Temp_labelstring(Temp_newlabel())) == "L1";
        ok = ok && std::string(Temp_labelstring(Temp_newlabel_prefix('C'))) == "C2";
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Temp, ResetReusesRecords) {
  Temp_resettemp();
  Temp_temp first = Temp_newtemp(T_int);
  EXPECT_EQ(first->num, 100);
  Temp_temp second = Temp_newtemp(T_int);
  EXPECT_EQ(second->num, 101);
  Temp_resettemp();
  // After a reset the numbers start again at 100 and the old records are handed out again, so
  // first and again are one record and its type is overwritten. A temporary held across a reset
  // therefore changes under its holder.
  Temp_temp again = Temp_newtemp(T_float);
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->type, T_float);
  EXPECT_EQ(Temp_counter(), 101);
}

TEST(Temp, SkippedNumbersAreTakenButMakeNoRecord) {
  // The test needs 101 to have no record yet, and ResetReusesRecords may have made one in this
  // process, so it does not rely on Temp_resettemp here.
  Temp_resetAll();
  Temp_temp kept = Temp_newtemp(T_int);  // 100
  Temp_skiptemp(T_float);                // 101, no record
  EXPECT_EQ(Temp_counter(), 102);
  EXPECT_EQ(Temp_newtemp(T_int)->num, 102);
  // The skipped number is made when it is named, with the type it is named with.
  Temp_temp named = Temp_namedtemp(101, T_int);
  EXPECT_EQ(named->num, 101);
  EXPECT_EQ(named->type, T_int);
  EXPECT_STREQ(Temp_look(Temp_name(), named), "101");
  // After a reset, a skip over a number that has a record gives it the type.
  Temp_resettemp();
  // The reset puts the counter back to 100, the number of kept. The skip takes that number, writes
  // T_float into the existing record and moves the counter to 101.
  Temp_skiptemp(T_float);
  EXPECT_EQ(kept->type, T_float);
  EXPECT_EQ(Temp_counter(), 101);
  Temp_resetAll();
}

TEST(Temp, NamedTemporaries) {
  Temp_resettemp();
  // Naming a number at or above the counter moves the counter just past it, so new temporaries do
  // not collide with the named one: 50000 makes the next number 50001.
  Temp_temp named = Temp_namedtemp(50000, T_int);
  EXPECT_EQ(named->num, 50000);
  EXPECT_EQ(Temp_newtemp(T_int)->num, 50001);

  int32_t before = Temp_counter();
  Temp_temp low = Temp_namedtemp(5, T_float);
  EXPECT_EQ(Temp_counter(), before);
  // Naming a number again gives the same record with the type of the last naming.
  EXPECT_EQ(Temp_namedtemp(5, T_int), low);
  EXPECT_EQ(low->type, T_int);

  EXPECT_EQ(Temp_this(), Temp_this());
  // 99 lies just below 100, the first number the counter gives after a reset, so counted
  // temporaries do not meet it.
  EXPECT_EQ(Temp_this()->num, 99);
  EXPECT_EQ(Temp_this()->type, T_int);
}

TEST(Temp, CounterEndsCleanlyWhenItRunsOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Naming 2147483646 leaves one number. The first new temporary takes 2147483647 and the second
  // must end the process with code 1. Codes 3 and 4 tell a wrong last number from a call that
  // wrongly returned.
  EXPECT_EXIT(
      {
        Temp_namedtemp(INT32_MAX - 1, T_int);
        if (Temp_newtemp(T_float)->num != INT32_MAX) exit(3);
        Temp_newtemp(T_int);
        exit(4);
      },
      testing::ExitedWithCode(1), "Ran out of temporary numbers!");
  // With the last number itself named, the counter cannot move past it and stays at INT32_MAX, yet
  // that number is taken. The counter's value alone thus does not tell whether a number is left.
  EXPECT_EXIT(
      {
        Temp_namedtemp(INT32_MAX, T_int);
        if (Temp_counter() != INT32_MAX) exit(3);
        Temp_newtemp(T_int);
        exit(4);
      },
      testing::ExitedWithCode(1), "Ran out of temporary numbers!");
}

TEST(Label, CounterEndsCleanlyWhenItRunsOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Labels stop one number earlier than temporaries: 2147483646 is handed out, but with the
  // counter at INT_MAX the next label is refused, whatever its prefix.
  EXPECT_EXIT(
      {
        Temp_raiseLabelCounter(INT_MAX - 1);
        if (strcmp(Temp_labelstring(Temp_newlabel()), "L2147483646") != 0) exit(3);
        Temp_newlabel_prefix('Z');
        exit(4);
      },
      testing::ExitedWithCode(1), "Ran out of label numbers!");
}

TEST(Temp, NameMapGivesDecimalNumbers) {
  Temp_temp t = Temp_newtemp(T_int);
  // The name map gives the bare number, without the letter t that Temp_dumpMap puts before it.
  EXPECT_EQ(std::string(Temp_look(Temp_name(), t)), std::to_string(t->num));
  EXPECT_STREQ(Temp_look(Temp_name(), Temp_namedtemp(12345, T_float)), "12345");
  EXPECT_STREQ(Temp_look(Temp_name(), Temp_this()), "99");
}

TEST(Label, CounterLabelsAndNamedLabels) {
  int n = Temp_labelCounter();
  EXPECT_EQ(std::string(Temp_labelstring(Temp_newlabel())), "L" + std::to_string(n));
  EXPECT_EQ(std::string(Temp_labelstring(Temp_newlabel_prefix('Z'))), "Z" + std::to_string(n + 1));
  std::string next = "L" + std::to_string(n + 2);
  // A label is found by its text, so naming the text the counter will spell next makes
  // Temp_newlabel return this same label. With n = 0 the labels are L0, Z1 and then L2, the one
  // named here.
  Temp_label named = Temp_namedlabel(next.c_str());
  EXPECT_EQ(Temp_newlabel(), named);

  Temp_raiseLabelCounter(n + 100);
  EXPECT_EQ(Temp_labelCounter(), n + 100);
  Temp_raiseLabelCounter(n);  // never lowers
  EXPECT_EQ(Temp_labelCounter(), n + 100);
}

namespace {
Temp_tempList list(std::vector<Temp_temp> items) {
  Temp_tempList l = nullptr;
  // A cell is put in front of the list built so far, so going from back to front leaves items[0]
  // at the head.
  for (auto it = items.rbegin(); it != items.rend(); ++it) l = Temp_TempList(*it, l);
  return l;
}
std::vector<Temp_temp> items(Temp_tempList l) {
  std::vector<Temp_temp> v;
  for (; l; l = l->tail) v.push_back(l->head);
  return v;
}
}  // namespace

TEST(TempList, SetOperations) {
  Temp_temp t1 = Temp_newtemp(T_int), t2 = Temp_newtemp(T_int), t3 = Temp_newtemp(T_int),
            t4 = Temp_newtemp(T_int);
  Temp_tempList a = list({t1, t2});
  // The union starts from a and puts each element of the second list that is still lacking at the
  // front: t2 is there already, t3 gives t3,t1,t2 and t4 gives t4,t3,t1,t2.
  Temp_tempList u = Temp_TempListUnion(a, list({t2, t3, t4}));
  EXPECT_EQ(items(u), (std::vector<Temp_temp>{t4, t3, t1, t2}));
  EXPECT_EQ(u->tail->tail, a);  // a's cells are shared
  // Membership is tested against the growing result, so the second t1 is dropped even though the
  // first list is empty.
  EXPECT_EQ(items(Temp_TempListUnion(nullptr, list({t1, t1, t2}))), (std::vector<Temp_temp>{t2, t1}));

  // Intersection and difference walk the first list and put what they keep at the front. The
  // result is reversed, and repetitions in the first list stay.
  EXPECT_EQ(items(Temp_TempListInter(list({t1, t2, t1, t3}), list({t1, t3}))),
            (std::vector<Temp_temp>{t3, t1, t1}));
  EXPECT_EQ(items(Temp_TempListDiff(list({t1, t2, t3, t2}), list({t3}))), (std::vector<Temp_temp>{t2, t2, t1}));
  EXPECT_EQ(Temp_TempListDiff(list({t1}), list({t1})), nullptr);

  // Equality is that of sets: neither the order nor the repeated t2 counts.
  EXPECT_TRUE(Temp_TempListEq(list({t1, t2, t2}), list({t2, t1})));
  EXPECT_FALSE(Temp_TempListEq(nullptr, list({t1})));
  EXPECT_TRUE(Temp_TempListEq(nullptr, nullptr));
  EXPECT_FALSE(Temp_TempListEq(list({t1, t2}), list({t1, t3})));

  EXPECT_TRUE(Temp_TempInTempList(t2, a));
  EXPECT_FALSE(Temp_TempInTempList(t3, a));
}

TEST(TempList, SpliceChangesTheFirstList) {
  Temp_temp t1 = Temp_newtemp(T_int), t2 = Temp_newtemp(T_int);
  Temp_tempList b = list({t2});
  EXPECT_EQ(Temp_TempListSplice(nullptr, b), b);
  Temp_tempList a = list({t1});
  EXPECT_EQ(Temp_TempListSplice(a, nullptr), a);
  EXPECT_EQ(a->tail, nullptr);
  // The last cell of a is linked to b itself, without copying. This comes after the null cases
  // because it changes a, whose tail was still expected to be null above.
  EXPECT_EQ(Temp_TempListSplice(a, b), a);
  EXPECT_EQ(a->tail, b);
}

// Long lists take the hashed membership path; the results must be those of
// the plain list walk.
TEST(TempList, LongListsGiveTheSameResults) {
  std::vector<Temp_temp> ts;
  for (int i = 0; i < 60; i++) ts.push_back(Temp_newtemp(T_int));
  // av holds temporaries 0 to 39 and bv 20 to 59, so 20 are common. The union has 60 elements, the
  // intersection 20 and the difference 20.
  std::vector<Temp_temp> av(ts.begin(), ts.begin() + 40), bv(ts.begin() + 20, ts.end());
  bv.push_back(ts[59]);  // a repetition inside b
  auto in = [](Temp_temp t, const std::vector<Temp_temp> &v) {
    for (Temp_temp x : v)
      if (x == t) return true;
    return false;
  };
  // Inserting at the front copies the order the list functions give, so the results can be
  // compared element by element and not merely as sets.
  std::vector<Temp_temp> unionExpected = av, inter, diff;
  for (Temp_temp t : bv)
    if (!in(t, unionExpected)) unionExpected.insert(unionExpected.begin(), t);
  for (Temp_temp t : av) {
    if (in(t, bv)) inter.insert(inter.begin(), t);
    else diff.insert(diff.begin(), t);
  }
  EXPECT_EQ(items(Temp_TempListUnion(list(av), list(bv))), unionExpected);
  EXPECT_EQ(items(Temp_TempListInter(list(av), list(bv))), inter);
  EXPECT_EQ(items(Temp_TempListDiff(list(av), list(bv))), diff);
  EXPECT_FALSE(Temp_TempListEq(list(av), list(bv)));
  EXPECT_TRUE(Temp_TempListEq(list(av), Temp_TempListUnion(list(av), list({ts[3], ts[39]}))));
}

TEST(LabelList, SetOperations) {
  Temp_label a = Temp_namedlabel("la"), b = Temp_namedlabel("lb"), c = Temp_namedlabel("lc");
  Temp_labelList ab = Temp_LabelList(a, Temp_LabelList(b, nullptr));
  Temp_labelList bc = Temp_LabelList(b, Temp_LabelList(c, nullptr));
  Temp_labelList u = Temp_LabelListUnion(ab, bc);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->head, c);
  EXPECT_EQ(u->tail, ab);
  Temp_labelList i = Temp_LabelListInter(ab, bc);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->head, b);
  EXPECT_EQ(i->tail, nullptr);
  Temp_labelList d = Temp_LabelListDiff(ab, bc);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->head, a);
  EXPECT_EQ(d->tail, nullptr);
  EXPECT_TRUE(Temp_LabelListEq(ab, Temp_LabelList(b, Temp_LabelList(a, nullptr))));
  EXPECT_FALSE(Temp_LabelListEq(ab, bc));
  EXPECT_TRUE(Temp_LabelInLabelList(c, bc));
  EXPECT_FALSE(Temp_LabelInLabelList(a, bc));
  // The splice comes last because it links ab's final cell to bc, and u, which shares ab's cells,
  // grows with it.
  EXPECT_EQ(Temp_LabelListSplice(ab, bc), ab);
  EXPECT_EQ(ab->tail->tail, bc);
}

// The text f writes, read back from the start.
static std::string contents(FILE *f) {
  std::string s;
  // C requires a repositioning between writing to a stream and reading from it, so this is needed
  // even apart from going back to the start.
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
  // The stream is closed here, so a caller must not use it afterwards.
  fclose(f);
  return s;
}

TEST(TempMap, LayersLookAndDump) {
  Temp_temp x = Temp_namedtemp(7001, T_int), y = Temp_namedtemp(7002, T_float), z = Temp_namedtemp(7003, T_int);
  Temp_map under = Temp_empty();
  Temp_enter(under, x, "under-x");
  Temp_enter(under, y, "under-y");
  Temp_map over = Temp_empty();
  Temp_enter(over, x, "over-x");
  Temp_enter(over, z, "over-z");

  EXPECT_EQ(Temp_layerMap(nullptr, under), under);
  // The layered map is a new record that shares over's table and falls back to under. Setting
  // over->under instead would change lookups for all who hold over.
  Temp_map m = Temp_layerMap(over, under);
  EXPECT_NE(m, over);
  EXPECT_EQ(m->tab, over->tab);
  EXPECT_EQ(m->under, under);
  EXPECT_EQ(over->under, nullptr);  // over itself is unchanged
  EXPECT_STREQ(Temp_look(m, x), "over-x");
  EXPECT_STREQ(Temp_look(m, y), "under-y");
  EXPECT_STREQ(Temp_look(m, z), "over-z");
  EXPECT_EQ(Temp_look(under, z), nullptr);

  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  Temp_dumpMap(f, m);
  // Each layer is listed newest entry first, with the dashes between layers. t7001 appears twice
  // because the dump does not hide lower entries that an upper layer covers.
  EXPECT_EQ(contents(f),
            "t7003, type=int\n"
            "t7001, type=int\n"
            "---------\n"
            "t7002, type=float\n"
            "t7001, type=int\n");
}
