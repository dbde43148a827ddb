// The XML loader, writer and tree queries.
#include "xml/lxml.h"
#include "xml_test_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string readFile(const std::string &path) {
  std::string s;
  FILE *f = fopen(path.c_str(), "rb");
  // A file that cannot be opened reads as empty, so a caller's comparison with the expected text
  // fails instead of the test crashing.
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
  // An element with an empty name prints nothing here, so "#root()" means one child whose tag is
  // the empty string, while "#root" means no child. The function recurses once per level and does
  // not suit very deep trees.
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

// One input with all that a load must give for it. The input is a std::string and not a char
// pointer so that it can hold a NUL byte in its middle.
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
  // A text run replaces the element's earlier one: in "last run wins" the run of a newline and two
  // spaces gives way to the final newline. In "value without key" the tag ends right after the
  // faulty quote, so the remaining v" rest> is read as text. In "comment closed at once" the
  // opening dashes also serve as the closing ones. An input cut short still loads with success,
  // and the open element tells of it.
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
    // Fetching the captured text also ends the capture, so it has to happen once per load, before
    // the next case starts another.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(ok, c.ok);
    // A failed load still leaves a root, holding what was read up to the error.
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(shape(doc.root), c.tree);
    // EXPECT_STREQ takes null as equal to null alone, so a case without an open element differs
    // from one whose open element has an empty name.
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
  // The newline after the declaration is ordinary text and lands on the root. The second file
  // below has none and so no root text.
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
  // A recognisable root shows that the failed load leaves the field alone. With a null root, a
  // loader that cleared it would go unnoticed.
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
  // The descent is a loop because shape() would recurse a million levels deep.
  while (n->children.count == 1) {
    n = XMLNode_child(n, 0);
    levels++;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(n->children.count, 0);

  std::string out = testing::TempDir() + "deep_out.xml";
  // The indent of 0 keeps the output small. With even one space per level, the leading spaces of a
  // million nested levels would come to about 10^12 bytes.
  ASSERT_TRUE(XMLDocument_write(&doc, out.c_str(), 0));
  std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  for (int i = 1; i < depth; i++) expected += "<e>\n";
  // The innermost element has neither text nor children and is written as one closed tag, which is
  // why the loops around it add depth - 1 opening and closing tags.
  expected += "<e />\n";
  for (int i = 1; i < depth; i++) expected += "</e>\n";
  // Comparing inside EXPECT_TRUE keeps megabytes of text out of the message when the files differ.
  EXPECT_TRUE(readFile(out) == expected);
}

TEST(XMLWrite, IndentedElements) {
  XMLDocument doc{};
  // The root is a container without a tag: the writer puts its children at column 0 and writes no
  // line for it. With version and encoding left null, it writes the defaults 1.0 and UTF-8.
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
  // An empty text and a missing one are written differently: e with "" becomes <e></e>, while
  // leaf, whose text is null, becomes <leaf />.
  XMLNode *emptyText = XMLNode_new(XMLNode_child(doc.root, 0));
  emptyText->tag = strdup("e");
  emptyText->text = strdup("");
  // A text beside children is not written.
  XMLNode_child(doc.root, 0)->text = strdup("dropped");
  std::string out = testing::TempDir() + "round_out.xml";
  ASSERT_TRUE(XMLDocument_write(&doc, out.c_str(), 3));
  // The attribute with the empty value is missing from the output on purpose of this expectation:
  // the writer leaves out empty="" though the loader keeps it. Each level adds three spaces.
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

  // The list holds the matching direct children in document order, here positions 0 and 2 of r. It
  // has an array of its own but points to the nodes in the tree.
  XMLNodeList *xs = XMLNode_children(r, "x");
  ASSERT_EQ(xs->count, 2);
  EXPECT_EQ(XMLNodeList_at(xs, 0), XMLNode_child(r, 0));
  EXPECT_EQ(XMLNodeList_at(xs, 1), XMLNode_child(r, 2));
  EXPECT_EQ(XMLNodeList_at(xs, 2), nullptr);
  XMLNodeList *none = XMLNode_children(r, "z");
  // Without a match the result is an empty list and not null, so it has to be released like a
  // filled one.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->count, 0);
  EXPECT_EQ(none->capacity, 1);
  XMLNodeList_free(xs);
  XMLNodeList_free(none);

  // The nodes outlive the lists released above, so x can still be read.
  XMLNode *x = XMLNode_child(r, 0);
  // The key n occurs twice on this element. The lookup goes from the front, so the first value, 1,
  // is found.
  EXPECT_STREQ(XMLNode_attr_val(x, "n"), "1");
  EXPECT_EQ(XMLNode_attr(x, "n"), &x->attributes.items[0]);
  EXPECT_EQ(XMLNode_attr(x, "m"), nullptr);
  EXPECT_EQ(XMLNode_attr_val(x, "m"), nullptr);
}

TEST(XMLQuery, ListsDoubleTheirCapacity) {
  XMLNodeList list;
  // The list is an uninitialised local, so this call must come before the first add.
  XMLNodeList_init(&list);
  EXPECT_EQ(list.capacity, 1);
  EXPECT_EQ(list.count, 0);
  XMLNode nodes[5];
  std::vector<int> capacities;
  for (XMLNode &n : nodes) {
    XMLNodeList_add(&list, &n);
    capacities.push_back(list.capacity);
  }
  // The array doubles when an add finds it full: the second add makes 1 into 2, the third 2 into
  // 4, and the fifth 4 into 8. The fourth still fits.
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
  for (int i = 0; i < 5; i++) EXPECT_EQ(XMLNodeList_at(&list, i), &nodes[i]);
  // Just the array is released, since the nodes live on this function's stack.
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
  // Both items hold the same key and value pointers, so freeing one pair is enough. Freeing
  // items[1] as well would release the strings twice.
  XMLAttribute_free(&attrs.items[0]);
  free(attrs.items);
}

TEST(XMLQuery, NewAndFree) {
  XMLNode *parent = XMLNode_new(nullptr);
  // Passing a parent both sets the parent pointer and appends the new node to that parent's
  // children, so no separate add is needed.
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
  // A suffix longer than the string must give false and not be compared from before the string's
  // start.
  EXPECT_FALSE(ends_with("ast", "x.ast"));
  EXPECT_FALSE(ends_with("file.ast", ".irp"));
}

// The loader against a straightforward reference: the scanner of the first
// version of the loader, which appends one character at a time to a working
// string, kept here as the definition of every tree, text and message.
namespace reference {

// The flags keep a missing tag or text apart from an empty one, which the loader's nodes do with
// null pointers. Ownership runs down through children, and parent is a plain pointer back up.
struct Node {
  bool hasTag = false, hasText = false;
  std::string tag, text;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<Node>> children;
  Node *parent = nullptr;
};

// What a load must give. unclosed points into the tree that root owns, so it is valid while this
// result lives. Moving the result keeps it valid, since the nodes are on the heap.
struct Result {
  bool ok = false;
  std::string messages;
  std::unique_ptr<Node> root;
  const Node *unclosed = nullptr;
  bool hasVersion = false, hasEncoding = false;
  std::string version, encoding;
};

// How reading a start tag ended. Open is also returned after a value without a key, and Cut means
// the input ended inside the tag.
enum class TagEnd { Open, SelfClosing, Cut };

// Reads a start tag's name and attributes from pos (after the "<").
TagEnd readStartTag(const std::string &in, size_t &pos, Node &node, std::string &messages) {
  size_t len = in.size();
  // Reading past the end gives NUL. That cannot be mistaken for input, since load() cuts the input
  // at its first NUL.
  auto at = [&](size_t i) { return i < len ? in[i] : '\0'; };
  std::string name;
  while (pos < len) {
    char c = in[pos];
    // Nothing but a space, ">" or "/>" ends the name. A tab, a quote or a lone slash belongs to
    // it, so "<a/b>" opens an element called "a/b".
    if (c == ' ' || c == '>' || (c == '/' && at(pos + 1) == '>')) break;
    name += c;
    pos++;
  }
  node.hasTag = true;
  node.tag = name;
  std::string word, key;
  // haveWord says that a space has ended the current word, havePending that key is waiting for its
  // value.
  bool haveWord = false, havePending = false;
  while (pos < len) {
    char c = in[pos];
    if (c == ' ') {
      // The word is kept past the space, since an equals sign or a quote may still follow: d ="3"
      // gives d the value 3.
      if (!word.empty()) haveWord = true;
      pos++;
    } else if (c == '>' || (c == '/' && at(pos + 1) == '>')) {
      bool selfClosing = c == '/';
      pos += selfClosing ? 2 : 1;
      return selfClosing ? TagEnd::SelfClosing : TagEnd::Open;
    } else if (c == '=') {
      // An equals sign without a word before it leaves a key that is already waiting in place.
      if (!word.empty()) {
        key = word;
        havePending = true;
      }
      word.clear();
      haveWord = false;
      pos++;
    } else if (c == '"') {
      // A word directly before the quote serves as the key when none is waiting, so b"1" works
      // like b="1". A waiting key wins: in b= c "x" the value goes to b and c is dropped.
      if (!havePending && !word.empty()) {
        key = word;
        havePending = true;
      }
      word.clear();
      haveWord = false;
      // Just the quote is consumed and the tag counts as open, so the rest of the tag, its ">"
      // included, becomes text of the element.
      if (!havePending) {
        messages += "Value has no key\n";
        pos++;
        return TagEnd::Open;
      }
      // The value runs to the next quote and is taken as it stands, so ">" and "<" inside it do
      // not end the tag.
      size_t start = ++pos;
      while (pos < len && in[pos] != '"') pos++;
      // An unfinished value adds no attribute, but those read before it stay on the node.
      if (pos >= len) return TagEnd::Cut;
      node.attributes.push_back({key, in.substr(start, pos - start)});
      havePending = false;
      key.clear();
      pos++;
    } else {
      // A new word starts while the last one is still unused, so that one was a bare word and is
      // dropped, like flag in <a flag b="1">.
      if (haveWord) {
        word.clear();
        haveWord = false;
      }
      word += c;
      pos++;
    }
  }
  return TagEnd::Cut;
}

// Whether the markup at i is exactly token up to the next space or ">".
bool markupIs(const std::string &in, size_t i, const std::string &token) {
  if (in.compare(i, token.size(), token) != 0) return false;
  // The character after the token decides, so "<!--x > y -->z" is no comment: it is skipped as
  // other markup up to its first ">", and " y -->z" is read as text.
  size_t after = i + token.size();
  return after >= in.size() || in[after] == ' ' || in[after] == '>';
}

// Loads the bytes of a file as the loader does.
Result load(const std::string &file) {
  std::string in = file.substr(0, file.find('\0'));
  size_t len = in.size();
  Result r;
  r.root = std::make_unique<Node>();
  Node *current = r.root.get();
  std::string run;
  size_t pos = 0;
  while (pos < len) {
    char c = in[pos];
    if (c != '<') {
      run += c;
      pos++;
      continue;
    }
    // A run is stored when the next "<" arrives and replaces the earlier text. One that reaches
    // the end of the input is never stored, so "hello<a/>tail" leaves "hello".
    if (!run.empty()) {
      current->hasText = true;
      current->text = run;
      run.clear();
    }
    size_t lt = pos;
    char next = lt + 1 < len ? in[lt + 1] : '\0';
    if (next == '/') {
      size_t end = in.find('>', lt + 2);
      // An end tag without its ">" stops the reading without an error, and the element it meant to
      // close stays open.
      if (end == std::string::npos) break;
      std::string name = in.substr(lt + 2, end - (lt + 2));
      // This test comes before the name comparison because the root has no name to compare and no
      // parent to go up to.
      if (current == r.root.get()) {
        r.messages += "Already at the root\n";
        return r;
      }
      // The name is all that stands before ">", spaces included, so "</a >" does not close a.
      if (name != current->tag) {
        r.messages += "Mismatched tags (" + current->tag + " != " + name + ")\n";
        return r;
      }
      current = current->parent;
      pos = end + 1;
    } else if (markupIs(in, lt, "<!--")) {
      // The search starts right behind the opening, and the two characters looked back at may be
      // its own dashes. "<!-->" is therefore a whole comment.
      size_t end = lt + 4;
      while (end < len && !(in[end] == '>' && in[end - 1] == '-' && in[end - 2] == '-')) end++;
      pos = end < len ? end + 1 : len;
    } else if (markupIs(in, lt, "<?xml")) {
      // The declaration is read like a start tag called "?xml" into a node that is thrown away.
      // The closing "?" counts as a bare word, and a value without a key is reported here too.
      Node scratch;
      pos = lt + 1;
      readStartTag(in, pos, scratch, r.messages);
      // Within one declaration the first of two equal keys counts, but a later declaration
      // overwrites: version="1" followed by another with version="3" ends as 3.
      for (auto &[k, v] : scratch.attributes)
        if (k == "version") {
          r.hasVersion = true;
          r.version = v;
          break;
        }
      for (auto &[k, v] : scratch.attributes)
        if (k == "encoding") {
          r.hasEncoding = true;
          r.encoding = v;
          break;
        }
    } else if (next == '!' || next == '?') {
      // Other markup ends at the first ">", with no regard for nesting. In <!DOCTYPE x [<!ENTITY y
      // "z">]> the last two characters, "]>", become text.
      size_t end = in.find('>', lt + 2);
      pos = end == std::string::npos ? len : end + 1;
    } else {
      auto node = std::make_unique<Node>();
      node->parent = current;
      Node *raw = node.get();
      // The node joins the tree before its tag is read, so a tag cut short still shows up there.
      // raw stays valid because the move passes on ownership and not the node.
      current->children.push_back(std::move(node));
      current = raw;
      pos = lt + 1;
      // After Open and Cut alike the new element stays current. That is how a tag cut short comes
      // to be reported as unclosed.
      if (readStartTag(in, pos, *raw, r.messages) == TagEnd::SelfClosing) current = raw->parent;
    }
  }
  // Open elements do not make the load fail. The loop then climbs from the innermost one to the
  // child of the root, which is the one reported.
  r.ok = true;
  while (current != r.root.get() && current->parent != r.root.get()) current = current->parent;
  if (current != r.root.get()) r.unclosed = current;
  return r;
}

// An unambiguous picture of a string: its length, then its bytes.
std::string field(bool present, const std::string &s) {
  // The length in front keeps values with spaces, quotes or brackets from looking like structure.
  // An empty string is "0:" and a missing one "-".
  return present ? std::to_string(s.size()) + ":" + s : "-";
}

// An unambiguous picture of a reference tree.
std::string dump(const Node &n) {
  // For <a b="1"/> the picture is "[- -[1:a - 1:b=1:1]]": a root without tag and text, then one
  // child with a tag, no text and one attribute.
  std::string s = "[" + field(n.hasTag, n.tag) + " " + field(n.hasText, n.text);
  for (auto &[k, v] : n.attributes) s += " " + field(true, k) + "=" + field(true, v);
  for (auto &child : n.children) s += dump(*child);
  return s + "]";
}

}  // namespace reference

namespace {

// The same picture of a loaded tree; also checks every parent pointer.
std::string dump(const XMLNode *n) {
  std::string s = "[" + reference::field(n->tag != nullptr, n->tag ? n->tag : "") + " " +
                  reference::field(n->text != nullptr, n->text ? n->text : "");
  for (int i = 0; i < n->attributes.count; i++)
    s += " " + reference::field(true, n->attributes.items[i].key) + "=" +
         reference::field(true, n->attributes.items[i].value);
  for (int i = 0; i < n->children.count; i++) {
    EXPECT_EQ(n->children.items[i]->parent, n);
    s += dump(n->children.items[i]);
  }
  return s + "]";
}

// Releases a loaded tree node by node, parents before their children, as a
// caller reclaiming a subtree does.
void freeTree(XMLNode *root) {
  std::vector<XMLNode *> work{root};
  while (!work.empty()) {
    XMLNode *n = work.back();
    work.pop_back();
    // The child pointers are copied out before the node is released, since its array must not be
    // read afterwards. XMLNode_free is called for each node in turn, so the depth of the tree
    // costs no stack.
    for (int i = 0; i < n->children.count; i++) work.push_back(n->children.items[i]);
    XMLNode_free(n);
  }
}

// A string or the picture of a missing one.
std::string orNull(const char *s) { return s ? std::string("\"") + s + "\"" : "null"; }

// Loads bytes with XMLDocument_load and XMLDocument_loadComplete and checks
// both against the reference: result, messages, tree, declaration values and
// the element left open.
void expectAsReference(const std::string &bytes) {
  SCOPED_TRACE(testing::PrintToString(bytes));
  // want stays alive to the end of the function, as want.unclosed points into its tree.
  reference::Result want = reference::load(bytes);
  // One file per test, so that tests running side by side do not meet.
  std::string path = writeFile(
      std::string("ref_") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml", bytes);

  XMLDocument doc{};
  testing::internal::CaptureStderr();
  bool ok = XMLDocument_load(&doc, path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want.messages);
  EXPECT_EQ(ok, want.ok);
  ASSERT_NE(doc.root, nullptr);
  EXPECT_EQ(dump(doc.root), reference::dump(*want.root));
  EXPECT_EQ(orNull(doc.version), want.hasVersion ? orNull(want.version.c_str()) : "null");
  EXPECT_EQ(orNull(doc.encoding), want.hasEncoding ? orNull(want.encoding.c_str()) : "null");
  if (want.unclosed != nullptr) {
    ASSERT_GT(doc.root->children.count, 0);
    // The outermost open element must be the root's last child, because nothing can be added to
    // the root while it is open.
    EXPECT_EQ(doc.unclosed, doc.root->children.items[doc.root->children.count - 1]);
  } else {
    EXPECT_EQ(doc.unclosed, nullptr);
  }

  XMLDocument whole{};
  testing::internal::CaptureStderr();
  bool wholeOk = XMLDocument_loadComplete(&whole, path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want.messages);  // each message once
  // XMLDocument_loadComplete also returns true for a file with open elements. Its caller has to
  // look at unclosed to learn of the refusal.
  EXPECT_EQ(wholeOk, want.ok);
  EXPECT_EQ(orNull(whole.version), orNull(doc.version));
  EXPECT_EQ(orNull(whole.encoding), orNull(doc.encoding));
  if (want.unclosed != nullptr) {  // refused: no tree, only the name of the open element
    EXPECT_EQ(dump(whole.root), "[- -]");
    ASSERT_NE(whole.unclosed, nullptr);
    EXPECT_EQ(dump(whole.unclosed), "[" + reference::field(true, want.unclosed->tag) + " -]");
    EXPECT_EQ(whole.unclosed->parent, nullptr);
    // This node stands alone and hangs in no tree, so freeTree(whole.root) would not reach it.
    // doc.unclosed, in contrast, is part of doc's tree and goes with it.
    XMLNode_free(whole.unclosed);
  } else {
    EXPECT_EQ(dump(whole.root), dump(doc.root));
    EXPECT_EQ(whole.unclosed, nullptr);
  }
  freeTree(doc.root);
  freeTree(whole.root);
}

}  // namespace

TEST(XMLLoadReference, TrickyInputs) {
  // Inputs with a NUL are built with their length, as a plain literal would end at it. Some look
  // alike but differ: "<a/ >" opens an element called "a/", while "<a//>" is a complete,
  // self-closing one of that name.
  const std::vector<std::string> cases = {
      "",
      "plain text only",
      "<a>x</a>tail<b/>more",
      "<a>1<b>2</b>3<c/>4</a>",
      "<a b=\"1\"c=\"2\" d =\"3\" e= \"4\" f = \"5\"/>",
      "<a b= c \"x\"/>",
      "<a b c=\"1\" d/>",
      "<a b\"1\" \"2\">x</a>",
      "<a =\"x\">rest</a>",
      "<a b=\"1\" =\"2\">y</a>",
      "<a b=\"\"/>",
      "<a b=\"x=y 'z'\" c=\"<d>\"/>",
      "<a/ ><a / ><a//><a/b>",
      "</a>",
      "<a></a ></a>",
      "<a><b></a></b>",
      "<>x</>",
      "<a<b>c</a<b>",
      "<a\tb=\"1\">\t</a\tb=\"1\">",
      "<?xml version=\"1.0\" version=\"2\" encoding=\"e\"?><a/>",
      "<?xml version=\"1\"?><?xml encoding=\"two\"?><?xml version=\"3\"?>",
      "<?xml?><?xmlx version=\"9\"?><?xml>",
      "<?xml \"v\" rest?>text",
      "<?xml version=\"1",
      "<!----><!-- -- --><!--->-->x<!--a-->y<a/>",
      "<!--x > y -->z",
      "<!-- a -> b - > c -->d<a/>",
      "<!DOCTYPE x [<!ENTITY y \"z\">]><a/>",
      "<a><!-- open",
      "<a>text<!-- c -->",
      "<a><b c=\"unterminated",
      "<a><b c",
      "<a></",
      "<a><",
      "<a>\n  <a>\n    <a>x</a>\n  </a>\n</a>\n",
      "<r><a/><a><a/></a></r><r>",
      std::string("<a>x\0y</a>", 10),
      std::string("<a b=\"\0\"/>", 10),
      std::string("\0<a/>", 5),
  };
  for (const std::string &c : cases) expectAsReference(c);
}

// Small random documents from the pieces the loader knows, with a fixed seed.
TEST(XMLLoadReference, RandomDocuments) {
  const std::vector<std::string> pieces = {
      "<a>", "</a>", "<b>", "</b>", "<a/>", "<b />", "<a x=\"1\">", "<b y = \"p q\" z=\"\">",
      "<", ">", "/>", "</", "/", "a", "b", " ", "=", "\"", "x", "\n", "<!--", "-->", "--", "-", "->",
      "<!", "<?", "<?xml", "version=\"1\"", "encoding=\"u\"", "?>", std::string(1, '\0'), "<a",
  };
  uint32_t state = 12345;
  auto next = [&state](uint32_t bound) {
    // The state wraps modulo 2^32, which is well defined for unsigned numbers, so each run makes
    // the same documents. The low eight bits are dropped because they repeat with a short period
    // in such a generator.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  for (int doc = 0; doc < 3000; doc++) {
    std::string bytes;
    // A document has 0 to 23 pieces, so the empty file occurs as well.
    uint32_t n = next(24);
    for (uint32_t i = 0; i < n; i++) bytes += pieces[next(static_cast<uint32_t>(pieces.size()))];
    expectAsReference(bytes);
    if (HasFailure()) break;  // one picture of the first difference is enough
  }
}

// Nodes of a loaded document take every release and change the module
// offers: items added to their lists, attributes freed, strings replaced, and
// the child array of an element of the second level freed directly once its
// subtree is released, as a caller reclaiming a top-level element's
// subtree does.
TEST(XMLLoadedNodes, ReleaseAndChange) {
  std::string path = writeFile("release.xml",
                               "<root><function name=\"f\"><oper><assem>x</assem><dst k=\"v\"><t/></dst></oper>"
                               "<label/></function><function name=\"g\"><oper/></function></root>");
  XMLDocument doc{};
  ASSERT_TRUE(XMLDocument_load(&doc, path.c_str()));
  XMLNode *top = XMLNode_child(doc.root, 0);
  XMLNode *f = XMLNode_child(top, 0);
  XMLNode *oper = XMLNode_child(f, 0);
  XMLNode *dst = XMLNode_child(oper, 1);
  ASSERT_STREQ(dst->tag, "dst");

  XMLNode *added = XMLNode_new(dst);  // a deep element's list grows
  added->tag = strdup("added");
  ASSERT_EQ(dst->children.count, 2);
  EXPECT_STREQ(XMLNode_child(dst, 0)->tag, "t");
  EXPECT_EQ(XMLNode_child(dst, 1), added);
  // These strings come from strdup, while the first attribute's were made by the loader, so the
  // list now mixes both origins and the releases below have to cope with each.
  XMLAttribute extra{strdup("k2"), strdup("v2")};
  XMLAttributeList_add(&dst->attributes, &extra);
  ASSERT_EQ(dst->attributes.count, 2);
  EXPECT_STREQ(XMLNode_attr_val(dst, "k"), "v");
  EXPECT_STREQ(XMLNode_attr_val(dst, "k2"), "v2");
  XMLAttribute_free(&dst->attributes.items[0]);  // a key and value read from the file
  XMLNode *assem = XMLNode_child(oper, 0);
  assem->text = strdup("replaced");

  // Release f's subtree node by node, parents first, then f's child array.
  std::vector<XMLNode *> work;
  // The work list starts with f's children and not with f, which stays in the tree and is looked
  // at again below.
  for (int i = 0; i < f->children.count; i++) work.push_back(XMLNode_child(f, i));
  while (!work.empty()) {
    XMLNode *n = work.back();
    work.pop_back();
    for (int i = 0; i < n->children.count; i++) work.push_back(XMLNode_child(n, i));
    XMLNode_free(n);
  }
  free(f->children.items);
  // The list must be emptied, or the freeTree call at the end would follow f's array, already
  // released, to nodes that are gone.
  f->children = XMLNodeList{0, 0, nullptr};

  EXPECT_STREQ(XMLNode_attr_val(f, "name"), "f");
  XMLNode *g = XMLNode_child(top, 1);
  // Releasing f's subtree must not disturb its sibling: g still has its tag, its attribute and its
  // one child without a text.
  EXPECT_EQ(dump(g), "[8:function - 4:name=1:g[4:oper -]]");
  freeTree(doc.root);
}

namespace {

// The resident memory of this process in bytes.
long residentBytes() {
  long pages = 0, resident = 0;
  // The first two numbers are the total and the resident size, both in pages, hence the page size
  // in the result. A failure gives a negative number.
  FILE *f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

// Once every node of a loaded document is released, its memory goes back.
TEST(XMLLoadedNodes, ReleasingEveryNodeGivesTheMemoryBack) {
  std::string text = "<r>";
  for (int i = 0; i < 3000; i++) {
    text += "<s><g>";
    // Each section has s, g and 100 pairs of e and f, so 202 elements. 3000 sections and the r
    // around them make 606,001.
    for (int j = 0; j < 100; j++) text += "<e><f>12345</f></e>";
    text += "</g></s>";
  }
  text += "</r>";
  std::string path = writeFile("big.xml", text);
  // This is measured with text already built. The string stays alive through all three
  // measurements, so it cancels out of the differences.
  long before = residentBytes();
  XMLDocument doc{};
  ASSERT_TRUE(XMLDocument_load(&doc, path.c_str()));
  long loaded = residentBytes();
  remove(path.c_str());
  // 606,001 records of 56 bytes are about 32 MiB, just above this bound. It makes sure that there
  // is enough memory in play for the comparison by quarters to mean something.
  ASSERT_GT(loaded - before, 30L << 20);  // 606,001 records of 56 bytes and the text
  freeTree(doc.root);
  long after = residentBytes();
  EXPECT_LT(after - before, (loaded - before) / 4);  // what malloc keeps is not the loader's
}

// The refusal of a file cut short runs in a child process of its own so that
// its peak memory is its own: 100 MB of "<a>" are refused in far less than the
// memory of the tree a load would build.
TEST(XMLLoadComplete, RefusesHugeOpenFileInLittleMemory) {
  std::string path = testing::TempDir() + "open_a.xml";
  writeOpenElements(path, 34);  // 102 MiB
  int status = 0;
  // The variable and the test name given here must match the getenv call and the TEST below, or
  // the child would skip or find no test and print no peak.
  std::string output = runChildTest("LXML_TEST_OPEN_FILE", path, "XMLLoadComplete.HugeOpenFileChild", &status);
  remove(path.c_str());
  EXPECT_EQ(status, 0) << output;
  long peakKb = childValue(output, "peak_kb=");
  ASSERT_GE(peakKb, 0) << output;
  EXPECT_GT(peakKb, 100L << 10);  // the file itself is read
  // The limit is 200 MiB in kB. The file holds about 35 million elements, which at 56 bytes a
  // record would need well over 1 GiB as a tree.
  EXPECT_LT(peakKb, 200L << 10);
}

// The child of the test above: refuses the file it is given and prints its
// peak memory. Skipped when run on its own.
TEST(XMLLoadComplete, HugeOpenFileChild) {
  const char *path = getenv("LXML_TEST_OPEN_FILE");
  if (path == nullptr) GTEST_SKIP() << "runs as the child of RefusesHugeOpenFileInLittleMemory";
  XMLDocument doc{};
  testing::internal::CaptureStderr();
  bool ok = XMLDocument_loadComplete(&doc, path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The refusal is not a failure: the call returns true with an empty root, and unclosed names the
  // open element.
  EXPECT_TRUE(ok);
  ASSERT_NE(doc.root, nullptr);
  EXPECT_EQ(doc.root->children.count, 0);
  ASSERT_NE(doc.unclosed, nullptr);
  EXPECT_STREQ(doc.unclosed->tag, "a");
  struct rusage usage;
  // On Linux ru_maxrss is the highest resident size since the process began, in kB. This is why
  // the load needs a process of its own: memory used by earlier tests would count too.
  getrusage(RUSAGE_SELF, &usage);
  // The parent finds the number by the text "peak_kb=", so the two must stay the same.
  printf("peak_kb=%ld\n", usage.ru_maxrss);
}
