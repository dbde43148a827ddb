// Fuzzes the check scan in parts: the input is checked on one thread and in
// parts on four, with the readers' items (classes, main, functions), and
// both must tell the observer the same, decide the same and write the same
// messages. A difference aborts the child, which the harness reports.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fork_harness.h"
#include "xml/xmlstream.h"

namespace {

// Writes every call as a line; an item's line holds what its part's reader
// saw inside it.
class Log : public XMLObserver {
 public:
  // Writes the inside of each item, one item after another.
  class Inside : public XMLItemReader {
   public:
    void open(size_t depth, const char *name, size_t n) override {
      current_ += "<" + std::to_string(depth) + std::string(name, n);
    }
    void text(size_t depth, const char *start, size_t n) override {
      current_ += "'" + std::to_string(depth) + std::string(start, n);
    }
    void close(size_t depth) override {
      current_ += ">" + std::to_string(depth);
      if (depth != 1) return;
      items.push_back(current_);
      current_.clear();
    }
    std::vector<std::string> items;

   private:
    std::string current_;
  };

  void open(size_t depth, const char *name, size_t n, size_t at) override {
    line("open", depth, std::string(name, n), at);
  }
  void attribute(const char *key, size_t keyLen, const char *value, size_t valueLen) override {
    line("attribute", 0, std::string(key, keyLen) + "=" + std::string(value, valueLen), 0);
  }
  void text(size_t depth, const char *start, size_t n) override { line("text", depth, std::string(start, n), 0); }
  void close(size_t depth, size_t end) override { line("close", depth, "", end); }
  bool isItem(const char *name, size_t n) const override {
    for (const char *tag : {"classDecl", "main", "FuncDecl", "function"})
      if (strlen(tag) == n && memcmp(name, tag, n) == 0) return true;
    return false;
  }
  std::unique_ptr<XMLItemReader> newItemReader() const override { return std::make_unique<Inside>(); }
  void item(size_t depth, const char *name, size_t n, size_t at, size_t end, size_t deepest, XMLItemReader *reader,
            size_t k) override {
    line("item", depth, std::string(name, n) + " " + std::to_string(end) + " " + std::to_string(deepest), at);
    text_ += static_cast<Inside *>(reader)->items.at(k) + "\n";
  }

  std::string text_;

 private:
  void line(const char *what, size_t depth, const std::string &text, size_t offset) {
    text_ += std::string(what) + " " + std::to_string(depth) + " " + std::to_string(offset) + " " + text + "\n";
  }
};

// What one check of the file came to: the calls, the result, the name left
// open and the messages.
std::string check(const char *path, unsigned threads) {
  FILE *messages = tmpfile();
  if (messages == nullptr) abort();
  fflush(stderr);
  int saved = dup(2);
  dup2(fileno(messages), 2);
  XMLFile file;
  std::string out = "unreadable";
  if (XMLFile_open(&file, path)) {
    Log log;
    std::string unclosed;
    XMLCheck result = XMLFile_check(&file, &log, &unclosed, XMLParts{threads, 1});
    out = log.text_ + "result " + std::to_string(static_cast<int>(result)) + " " + unclosed + "\n";
    XMLFile_close(&file);
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  rewind(messages);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, messages)) > 0;) out.append(buf, n);
  fclose(messages);
  return out;
}

// Checks the file named by argv[1] both ways; aborts when they differ.
int xml_parts_main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::string one = check(argv[1], 1), parts = check(argv[1], 4);
  if (one != parts) {
    fprintf(stderr, "the scan in parts differs from the scan on one thread\n--- one thread\n%s--- in parts\n%s",
            one.c_str(), parts.c_str());
    abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(xml_parts_main, "doc.xml", data, size, {"xml_parts", "doc.xml"});
}
