// The mapped-file reader: its check scan, the element offsets it reports,
// trees of single elements, and its memory on a huge file.
#include "xml/xmlstream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xml/lxml.h"
#include "xml_recorder.h"
#include "xml_test_files.h"

namespace {

// Opens, checks and closes bytes written to a file; the log, the result, the
// messages and the unclosed name come back.
struct Checked {
  std::string log, messages, unclosed;
  XMLCheck result;
};
Checked check(const std::string &bytes) {
  std::string path = writeFile("stream.xml", bytes);
  XMLFile file;
  Checked out{};
  EXPECT_TRUE(XMLFile_open(&file, path.c_str()));
  Recorder recorder(&file);
  testing::internal::CaptureStderr();
  out.result = XMLFile_check(&file, &recorder, &out.unclosed);
  out.messages = testing::internal::GetCapturedStderr();
  out.log = recorder.log;
  XMLFile_close(&file);
  remove(path.c_str());
  return out;
}

TEST(XMLStream, ReportsElementsWithTheirExactBytes) {
  Checked c = check("<?xml version=\"1.0\"?>\n<r a=\"1\">\n<f n=\"x\"><e>t</e><g/></f>\n</r>\n<s/>");
  EXPECT_EQ(c.result, XMLCheck::Complete);
  EXPECT_EQ(c.messages, "");
  EXPECT_EQ(c.log,
            "text 0 '\n'\n"
            "open 1 r\nattr a=1\n"
            "text 1 '\n'\n"
            "open 2 f\nattr n=x\n"
            "open 3 e\ntext 3 't'\nclose 3 [<e>t</e>]\n"
            "open 3 g\nclose 3 [<g/>]\n"
            "close 2 [<f n=\"x\"><e>t</e><g/></f>]\n"
            "text 1 '\n'\n"
            "close 1 [<r a=\"1\">\n<f n=\"x\"><e>t</e><g/></f>\n</r>]\n"
            "text 0 '\n'\n"
            "open 1 s\nclose 1 [<s/>]\n");
}

// The scan decides as the complete load does: the same messages, the same
// refusals, the input ending at its first NUL.
TEST(XMLStream, DecidesAsTheCompleteLoad) {
  struct Case {
    std::string bytes;
    XMLCheck result;
    const char *messages, *unclosed;
  } cases[] = {
      {"<a><b></a>", XMLCheck::Failed, "Mismatched tags (b != a)\n", ""},
      {"<a></a></a>", XMLCheck::Failed, "Already at the root\n", ""},
      {"<a><b></b>", XMLCheck::Unclosed, "", "a"},
      {"<a><a><a></a>", XMLCheck::Unclosed, "", "a"},
      {"<a>x</a", XMLCheck::Unclosed, "", "a"},
      {std::string("<a></a>\0</b>", 12), XMLCheck::Complete, "", ""},
      {"<a \"v\">x</a>", XMLCheck::Complete, "Value has no key\n", ""},
      {"", XMLCheck::Complete, "", ""},
  };
  for (const Case &c : cases) {
    Checked got = check(c.bytes);
    EXPECT_EQ(got.result, c.result) << c.bytes;
    EXPECT_EQ(got.messages, c.messages) << c.bytes;
    EXPECT_EQ(got.unclosed, c.unclosed) << c.bytes;
    // The whole-document load agrees on the messages and the refusal.
    std::string path = writeFile("whole.xml", c.bytes);
    XMLDocument doc{};
    testing::internal::CaptureStderr();
    bool ok = XMLDocument_loadComplete(&doc, path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages) << c.bytes;
    EXPECT_EQ(ok, c.result != XMLCheck::Failed) << c.bytes;
    EXPECT_EQ(ok && doc.unclosed != nullptr, c.result == XMLCheck::Unclosed) << c.bytes;
    remove(path.c_str());
  }
}

TEST(XMLStream, UnreadableFileIsReportedAsByTheLoaders) {
  XMLFile file;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(XMLFile_open(&file, "/nonexistent/x.xml"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load file from '/nonexistent/x.xml'\n");
}

// A tree of one element's bytes is the tree that element has in the whole
// document, and the bytes after it are left alone.
TEST(XMLStream, TreeOfOneElementMatchesTheWholeDocument) {
  std::string text = "<r><f n=\"a\"><x>1</x><y k=\"2\"/></f><f n=\"b\"><x>3</x></f></r>";
  std::string path = writeFile("one.xml", text);
  XMLFile file;
  ASSERT_TRUE(XMLFile_open(&file, path.c_str()));
  size_t second = text.find("<f n=\"b\"");
  XMLDocument doc{};
  ASSERT_TRUE(XMLDocument_loadBytes(&doc, file.bytes + 3, second - 3));
  XMLNode *f = XMLNode_child(doc.root, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(doc.root->children.count, 1);
  EXPECT_STREQ(f->tag, "f");
  EXPECT_STREQ(XMLNode_attr_val(f, "n"), "a");
  ASSERT_EQ(f->children.count, 2);
  EXPECT_STREQ(XMLNode_child(f, 0)->text, "1");
  EXPECT_STREQ(XMLNode_attr_val(XMLNode_child(f, 1), "k"), "2");
  XMLDocument_freeTree(&doc);
  EXPECT_EQ(doc.root, nullptr);
  EXPECT_EQ(std::string(file.bytes + second, text.size() - second), text.substr(second));
  XMLFile_close(&file);
  remove(path.c_str());
}

// Counts the elements it is told about.
class Counter : public XMLObserver {
 public:
  void open(size_t, const char *, size_t, size_t) override { opened++; }
  void attribute(const char *, size_t, const char *, size_t) override {}
  void text(size_t, const char *, size_t) override {}
  void close(size_t, size_t) override {}
  long opened = 0;
};

// A large file is searched for its first NUL in pieces on several threads:
// the input still ends at the first one, whichever piece holds it, and not
// at the end of a piece without one.
TEST(XMLStream, LargeInputEndsAtItsFirstNul) {
  const size_t mib = size_t{1} << 20;
  for (auto [first, second] : {std::pair{13 * mib + 7, 37 * mib + 1}, std::pair{33 * mib + 7, 37 * mib + 1}}) {
    std::string bytes = "<a>" + std::string(40 * mib, 'x');
    bytes.replace(first - 4, 4, "</a>");
    bytes[first] = '\0';
    bytes[second] = '\0';
    bytes += "</b>";
    std::string path = writeFile("nul.xml", bytes);
    XMLFile file;
    ASSERT_TRUE(XMLFile_open(&file, path.c_str()));
    EXPECT_EQ(file.len, first);
    Counter counter;
    std::string unclosed;
    EXPECT_EQ(XMLFile_check(&file, &counter, &unclosed), XMLCheck::Complete);
    XMLFile_close(&file);
    remove(path.c_str());
  }
}

// The peak memory of the check runs in a child process of its own: a file
// of "<a>" left open (48 MiB here) is refused in less than twice its size.
TEST(XMLStream, ChecksHugeOpenFileInLessThanTwiceItsSize) {
  std::string path = testing::TempDir() + "stream_open_a.xml";
  const long fileKb = 48L << 10;
  writeOpenElements(path, 16);
  int status = 0;
  std::string output = runChildTest("XMLSTREAM_TEST_FILE", path, "XMLStream.HugeOpenFileChild", &status);
  remove(path.c_str());
  EXPECT_EQ(status, 0) << output;
  long peakKb = childValue(output, "peak_kb=");
  ASSERT_GE(peakKb, 0) << output;
  EXPECT_EQ(childValue(output, "opened="), 16L << 20);  // every element was seen
  EXPECT_LT(peakKb, 2 * fileKb);
}

// Checks bytes with items, in parts on threads threads (1: on this thread).
struct CheckedInParts : Checked {
  size_t readers;
};
CheckedInParts checkInParts(const std::string &bytes, unsigned threads) {
  std::string path = writeFile("parts.xml", bytes);
  XMLFile file;
  CheckedInParts out{};
  EXPECT_TRUE(XMLFile_open(&file, path.c_str()));
  ItemRecorder recorder(&file, {"f"});
  testing::internal::CaptureStderr();
  out.result = XMLFile_check(&file, &recorder, &out.unclosed, XMLParts{threads, 1});
  out.messages = testing::internal::GetCapturedStderr();
  out.log = recorder.log;
  out.readers = recorder.readers.size();
  XMLFile_close(&file);
  remove(path.c_str());
  return out;
}

// The scan in parts tells the observer what the scan on one thread tells
// it, with the same result and messages. Where the parts fit together it
// is the parts' work (the items come from more than one reader); where they
// do not, or where the scan writes a message, the scan on one thread's.
TEST(XMLStream, ScanInPartsTellsWhatOneThreadTells) {
  std::string items;
  for (int i = 0; i < 12; i++)
    items += "<f k=\"" + std::to_string(i) + "\"><t>" + std::to_string(i) + "</t><u><v/>x</u></f>\n";
  const XMLCheck complete = XMLCheck::Complete, failed = XMLCheck::Failed, unclosed = XMLCheck::Unclosed;
  struct Case {
    std::string bytes;
    XMLCheck result;
    bool inParts;
  } cases[] = {
      {"<r a=\"1\">\n" + items + "</r>\n", complete, true},
      {"<?xml version=\"1.0\"?>\n<r>" + items + "<g><h/></g></r>tail", complete, true},
      {"<r><s><s>" + items + "</s>" + items + "</s></r>", complete, true},  // items at two depths
      {"<r>" + items + "</r>" + items + "<q/>", complete, true},            // items after the top
      {items + items, complete, true},                                      // items at the top
      {"<r>" + items + "<f><f></f></f>" + items + "</r>", complete, true},  // an f inside an item
      {"<r><s>" + items + items, unclosed, true},                           // unclosed at the end
      {"<r><s>" + items + "</r>", failed, false},                           // mismatch across parts
      {"<r>" + items + "<f><x></y></f>" + items + "</r>", failed, false},   // mismatch in an item
      {"<r>" + items + "</r></r>" + items, failed, false},                  // already at the root
      {"<r>" + items + "<a \"v\">" + items + "</a></r>", complete, false}, // a message while reading
      {"<r>" + items + "<f><x>" + items, unclosed, false},                  // ends inside an item
      {"<r><!-- " + items + " -->" + items + "</r>", complete, false},      // items in a comment
      {"<r><g v=\"" + items + "\"/>" + items + "</r>", complete, false},   // items in a value
      {"<r>" + items + "</r", unclosed, false},                             // a cut end tag
  };
  for (const Case &c : cases) {
    CheckedInParts one = checkInParts(c.bytes, 1);
    CheckedInParts four = checkInParts(c.bytes, 4);
    EXPECT_EQ(one.result, c.result) << c.bytes;
    EXPECT_EQ(one.readers, 1u) << c.bytes;
    EXPECT_EQ(four.readers > 1, c.inParts) << c.bytes;
    EXPECT_EQ(four.log, one.log) << c.bytes;
    EXPECT_EQ(four.result, one.result) << c.bytes;
    EXPECT_EQ(four.messages, one.messages) << c.bytes;
    EXPECT_EQ(four.unclosed, one.unclosed) << c.bytes;
  }
  // What the observer is told of the first case, by either scan.
  CheckedInParts first = checkInParts("<r a=\"1\">\n<f k=\"0\"><t>0</t><u><v/>x</u></f>\n</r>\n", 1);
  EXPECT_EQ(first.log,
            "open 1 r\nattr a=1\n"
            "text 1 '\n'\n"
            "item 2 f [<f k=\"0\"><t>0</t><u><v/>x</u></f>] 2 <1f <2t '20' >2 <2u <3v >3 '2x' >2 >1\n"
            "text 1 '\n'\n"
            "close 1 [<r a=\"1\">\n<f k=\"0\"><t>0</t><u><v/>x</u></f>\n</r>]\n");
}


// The child of the test above: checks the file and prints its peak memory.
TEST(XMLStream, HugeOpenFileChild) {
  const char *path = getenv("XMLSTREAM_TEST_FILE");
  if (path == nullptr) GTEST_SKIP() << "runs as the child of ChecksHugeOpenFileInLessThanTwiceItsSize";
  XMLFile file;
  ASSERT_TRUE(XMLFile_open(&file, path));
  Counter counter;
  std::string unclosed;
  EXPECT_EQ(XMLFile_check(&file, &counter, &unclosed), XMLCheck::Unclosed);
  EXPECT_EQ(unclosed, "a");
  XMLFile_close(&file);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  printf("opened=%ld\npeak_kb=%ld\n", counter.opened, usage.ru_maxrss);
}

}  // namespace
