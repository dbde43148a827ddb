// Semantic types: shared scalar records, fresh compound records, printed names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "semant/env.h"

namespace {

// The printed name of a type.
std::string printed(Ty_ty t) {
  // open_memstream grows a heap buffer as Ty_print writes, so no maximum name length has to be
  // guessed here.
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  Ty_print(f, t);
  // The stream must be closed before buf and len are read, since closing flushes the text and
  // settles both.
  std::fclose(f);
  std::string s(buf, len);
  // The buffer belongs to the caller and is released once s holds a copy.
  std::free(buf);
  return s;
}

TEST(Env, ScalarTypesAreSharedAndCompoundTypesFresh) {
  EXPECT_EQ(Ty_Int(), Ty_Int());
  EXPECT_EQ(Ty_Float(), Ty_Float());
  // EXPECT_NE compares pointers, so two equal-looking arrays must be distinct records.
  Ty_ty a = Ty_Array(Ty_Int()), b = Ty_Array(Ty_Int());
  EXPECT_NE(a, b);
  EXPECT_EQ(a->kind, b->kind);
  EXPECT_EQ(a->u.elem->kind, b->u.elem->kind);
}

TEST(Env, PrintedNames) {
  struct Case {
    Ty_ty type;
    const char *want;
  } cases[] = {
      {Ty_Int(), "int"},
      {Ty_Float(), "float"},
      {Ty_Array(Ty_Int()), "vector<int>"},
      {Ty_Array(Ty_Float()), "vector<float>"},
      {Ty_Name(S_Symbol("A")), "class A"},
      {Ty_Array(Ty_Name(S_Symbol("Pt"))), "vector<class Pt>"},
      {Ty_Array(Ty_Array(Ty_Float())), "vector<vector<float>>"},
  };
  // printed returns a std::string, so this compares characters, not addresses.
  for (const Case &c : cases) EXPECT_EQ(printed(c.type), c.want);
}

}  // namespace
