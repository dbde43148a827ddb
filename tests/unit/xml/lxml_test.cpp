// The XML loader, writer and tree queries.
#include "xml/lxml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes bytes to a fresh file in the test directory and returns its path.
std::string writeFile(const std::string &name, const std::string &bytes) {
  std::string path = testing::TempDir() + name;
  FILE *f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

std::string readFile(const std::string &path) {
  std::string s;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// A compact picture of a tree: tag (#root when none), ` key="value"` per
// attribute, 'text' when there is a text, then (child,child,...).
std::string shape(const XMLNode *n) {
  std::string s = n->tag ? n->tag : "#root";
  for (int i = 0; i < n->attributes.count; i++)
    s += std::string(" ") + n->attributes.items[i].key + "=\"" + n->attributes.items[i].value + "\"";
  if (n->text) s += std::string("'") + n->text + "'";
  if (n->children.count > 0) {
    s += "(";
    for (int i = 0; i < n->children.count; i++) {
      if (i) s += ",";
      EXPECT_EQ(n->children.items[i]->parent, n);
      s += shape(n->children.items[i]);
    }
    s += ")";
  }
  return s;
}

struct LoadCase {
  const char *what;
  std::string input;
  bool ok;
  const char *stderrText;
  const char *tree;
  const char *unclosed = nullptr;  // the outermost element left open at the end
};

}  // namespace

TEST(XMLLoad, Cases) {
  const std::vector<LoadCase> cases = {
      {"empty file", "", true, "", "#root"},
      {"nested text", "<a><b>x</b></a>", true, "", "#root(a(b'x'))"},
      {"closed, then cut in the next", "<a/><b><c></c>", true, "", "#root(a,b(c))", "b"},
      {"last run wins", "<a>\n  <b>x</b>\n</a>", true, "", "#root(a'\n'(b'x'))"},
      {"text replaced", "<a>x<b/>y</a>", true, "", "#root(a'y'(b))"},
      {"attributes", "<a b=\"1\" c = \"x y\"/>", true, "", "#root(a b=\"1\" c=\"x y\")"},
      {"quoted > and spaces", "<a v=\"x > y\" w=\"\"/>", true, "", "#root(a v=\"x > y\" w=\"\")"},
      {"no space before />", "<a/><b />", true, "", "#root(a,b)"},
      {"bare word ignored", "<a flag b=\"1\" other/>", true, "", "#root(a b=\"1\")"},
      {"top-level text", "hello<a/>tail", true, "", "#root'hello'(a)"},
      {"comment", "<a/><!-- a note --><b/>", true, "", "#root(a,b)"},
      {"comment ends at first -->", "<!-- x > y -- -->z<a/>", true, "", "#root'z'(a)"},
      {"comment closed at once", "<!--><a/>", true, "", "#root(a)"},
      {"comment inside text", "<a>x<!-- c -->y</a>", true, "", "#root(a'y')"},
      {"mismatch", "<a><c/></b>", false, "Mismatched tags (a != b)\n", "#root(a(c))"},
      {"end tag at the root", "</a>", false, "Already at the root\n", "#root"},
      {"value without key", "<a \"v\" rest>x</a>", true, "Value has no key\n", "#root(a'v\" rest>x')"},
      {"unclosed elements", "<a><b>", true, "", "#root(a(b))", "a"},
      {"NUL ends the input", std::string("<a/>\0<b/>", 9), true, "", "#root(a)"},
      {"cut inside a value", "<a><b c=\"never", true, "", "#root(a(b))", "a"},
      {"cut inside a tag", "<a b", true, "", "#root(a)", "a"},
      {"cut inside an end tag", "<a></a", true, "", "#root(a)", "a"},
      {"cut inside a comment", "<a><!-- never -", true, "", "#root(a)", "a"},
      {"lone <", "<", true, "", "#root()", ""},
      {"other <! and <? markup skipped", "<!DOCTYPE a><a><?pi x?><!--x--></a>", true, "", "#root(a)"},
  };
  for (const LoadCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = writeFile("load_case.xml", c.input);
    XMLDocument doc{};
    testing::internal::CaptureStderr();
    bool ok = XMLDocument_load(&doc, path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(ok, c.ok);
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(shape(doc.root), c.tree);
    EXPECT_STREQ(doc.unclosed != nullptr ? doc.unclosed->tag : nullptr, c.unclosed);
    EXPECT_EQ(doc.version, nullptr);
    EXPECT_EQ(doc.encoding, nullptr);
  }
}

TEST(XMLLoad, Declaration) {
  std::string path = writeFile("decl.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a/>");
  XMLDocument doc{};
  ASSERT_TRUE(XMLDocument_load(&doc, path.c_str()));
  EXPECT_STREQ(doc.version, "1.0");
  EXPECT_STREQ(doc.encoding, "UTF-8");
  EXPECT_EQ(shape(doc.root), "#root'\n'(a)");

  path = writeFile("decl2.xml", "<?xml encoding=\"latin1\"?><a/>");
  XMLDocument doc2{};
  ASSERT_TRUE(XMLDocument_load(&doc2, path.c_str()));
  EXPECT_EQ(doc2.version, nullptr);
  EXPECT_STREQ(doc2.encoding, "latin1");
  EXPECT_EQ(shape(doc2.root), "#root(a)");
}

TEST(XMLLoad, MissingFileLeavesDocumentUntouched) {
  XMLDocument doc{};
  XMLNode sentinel{};
  doc.root = &sentinel;
  std::string path = testing::TempDir() + "no_such_dir/missing.xml";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(XMLDocument_load(&doc, path.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load file from '" + path + "'\n");
  EXPECT_EQ(doc.root, &sentinel);
}

// A million nested elements load and write without deep recursion.
TEST(XMLLoad, DeepNestingLoadsAndWrites) {
  const int depth = 1000000;
  std::string text;
  for (int i = 0; i < depth; i++) text += "<e>";
  for (int i = 0; i < depth; i++) text += "</e>";
  std::string path = writeFile("deep.xml", text);
  XMLDocument doc{};
  ASSERT_TRUE(XMLDocument_load(&doc, path.c_str()));
  XMLNode *n = doc.root;
  int levels = 0;
  while (n->children.count == 1) {
    n = XMLNode_child(n, 0);
    levels++;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(n->children.count, 0);

  std::string out = testing::TempDir() + "deep_out.xml";
  ASSERT_TRUE(XMLDocument_write(&doc, out.c_str(), 0));
  std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  for (int i = 1; i < depth; i++) expected += "<e>\n";
  expected += "<e />\n";
  for (int i = 1; i < depth; i++) expected += "</e>\n";
  EXPECT_TRUE(readFile(out) == expected);
}

TEST(XMLWrite, IndentedElements) {
  XMLDocument doc{};
  doc.root = XMLNode_new(nullptr);
  XMLNode *a = XMLNode_new(doc.root);
  a->tag = strdup("a");
  XMLNode *b = XMLNode_new(a);
  b->tag = strdup("b");
  b->text = strdup("x");
  std::string out = testing::TempDir() + "indent.xml";
  ASSERT_TRUE(XMLDocument_write(&doc, out.c_str(), 2));
  EXPECT_EQ(readFile(out),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<a>\n"
            "  <b>x</b>\n"
            "</a>\n");
}

TEST(XMLWrite, TextsAttributesAndDeclaration) {
  std::string in = writeFile("round.xml",
                             "<?xml version=\"1.1\" encoding=\"ascii\" ?>"
                             "<top k=\"v\" empty=\"\"><leaf/><t a=\"1\">some text</t>"
                             "<mid><deep/></mid></top><second/>");
  XMLDocument doc{};
  ASSERT_TRUE(XMLDocument_load(&doc, in.c_str()));
  XMLNode *emptyText = XMLNode_new(XMLNode_child(doc.root, 0));
  emptyText->tag = strdup("e");
  emptyText->text = strdup("");
  // A text beside children is not written.
  XMLNode_child(doc.root, 0)->text = strdup("dropped");
  std::string out = testing::TempDir() + "round_out.xml";
  ASSERT_TRUE(XMLDocument_write(&doc, out.c_str(), 3));
  EXPECT_EQ(readFile(out),
            "<?xml version=\"1.1\" encoding=\"ascii\" ?>\n"
            "<top k=\"v\">\n"
            "   <leaf />\n"
            "   <t a=\"1\">some text</t>\n"
            "   <mid>\n"
            "      <deep />\n"
            "   </mid>\n"
            "   <e></e>\n"
            "</top>\n"
            "<second />\n");
}

TEST(XMLWrite, UnopenableFile) {
  XMLDocument doc{};
  doc.root = XMLNode_new(nullptr);
  std::string path = testing::TempDir() + "no_such_dir/out.xml";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(XMLDocument_write(&doc, path.c_str(), 2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open file '" + path + "'\n");
}

TEST(XMLQuery, ChildrenAttributesAndLists) {
  std::string path = writeFile("query.xml", "<r><x n=\"1\" n=\"2\"/><y/><x n=\"3\"/></r>");
  XMLDocument doc{};
  ASSERT_TRUE(XMLDocument_load(&doc, path.c_str()));
  XMLNode *r = XMLNode_child(doc.root, 0);
  EXPECT_EQ(XMLNode_child(doc.root, 1), nullptr);  // out of range
  EXPECT_EQ(XMLNode_child(doc.root, -1), nullptr);

  XMLNodeList *xs = XMLNode_children(r, "x");
  ASSERT_EQ(xs->count, 2);
  EXPECT_EQ(XMLNodeList_at(xs, 0), XMLNode_child(r, 0));
  EXPECT_EQ(XMLNodeList_at(xs, 1), XMLNode_child(r, 2));
  EXPECT_EQ(XMLNodeList_at(xs, 2), nullptr);
  XMLNodeList *none = XMLNode_children(r, "z");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->count, 0);
  EXPECT_EQ(none->capacity, 1);
  XMLNodeList_free(xs);
  XMLNodeList_free(none);

  XMLNode *x = XMLNode_child(r, 0);
  EXPECT_STREQ(XMLNode_attr_val(x, "n"), "1");
  EXPECT_EQ(XMLNode_attr(x, "n"), &x->attributes.items[0]);
  EXPECT_EQ(XMLNode_attr(x, "m"), nullptr);
  EXPECT_EQ(XMLNode_attr_val(x, "m"), nullptr);
}

TEST(XMLQuery, ListsDoubleTheirCapacity) {
  XMLNodeList list;
  XMLNodeList_init(&list);
  EXPECT_EQ(list.capacity, 1);
  EXPECT_EQ(list.count, 0);
  XMLNode nodes[5];
  std::vector<int> capacities;
  for (XMLNode &n : nodes) {
    XMLNodeList_add(&list, &n);
    capacities.push_back(list.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
  for (int i = 0; i < 5; i++) EXPECT_EQ(XMLNodeList_at(&list, i), &nodes[i]);
  free(list.items);

  XMLAttributeList attrs;
  XMLAttributeList_init(&attrs);
  EXPECT_EQ(attrs.capacity, 1);
  char *key = strdup("k"), *value = strdup("v");
  XMLAttribute attr{key, value};
  XMLAttributeList_add(&attrs, &attr);
  XMLAttributeList_add(&attrs, &attr);
  EXPECT_EQ(attrs.count, 2);
  EXPECT_EQ(attrs.capacity, 2);
  EXPECT_EQ(attrs.items[1].key, key);  // shared, not duplicated
  XMLAttribute_free(&attrs.items[0]);
  free(attrs.items);
}

TEST(XMLQuery, NewAndFree) {
  XMLNode *parent = XMLNode_new(nullptr);
  XMLNode *child = XMLNode_new(parent);
  EXPECT_EQ(child->parent, parent);
  EXPECT_EQ(XMLNode_child(parent, 0), child);
  EXPECT_EQ(child->tag, nullptr);
  EXPECT_EQ(child->text, nullptr);
  child->tag = strdup("c");
  XMLAttribute attr{strdup("k"), strdup("v")};
  XMLAttributeList_add(&child->attributes, &attr);
  XMLNode_free(child);

  XMLDocument doc{};
  doc.root = parent;
  XMLDocument_free(&doc);
}

TEST(EndsWith, Cases) {
  EXPECT_TRUE(ends_with("file.ast", ".ast"));
  EXPECT_TRUE(ends_with("file.ast", ""));
  EXPECT_TRUE(ends_with("", ""));
  EXPECT_FALSE(ends_with("ast", "x.ast"));
  EXPECT_FALSE(ends_with("file.ast", ".irp"));
}
