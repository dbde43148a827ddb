// Observers for the tests of the check scan: each writes every call it
// gets as a line of text, so that two scans can be compared and a wrong
// offset shows at once.
#pragma once

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "xml/xmlstream.h"

// Writes every call as one line; an element's line shows the bytes between
// its reported start and end, so wrong offsets show at once (or only the
// offsets, where the bytes of nested elements would make the log too long).
class Recorder : public XMLObserver {
 public:
  explicit Recorder(const XMLFile *file, bool showBytes = true) : file_(file), showBytes_(showBytes) {}
  void open(size_t depth, const char *name, size_t n, size_t at) override {
    log += "open " + std::to_string(depth) + " " + std::string(name, n) + "\n";
    starts_.push_back(at);
  }
  void attribute(const char *k, size_t kn, const char *v, size_t vn) override {
    log += "attr " + std::string(k, kn) + "=" + std::string(v, vn) + "\n";
  }
  void text(size_t depth, const char *s, size_t n) override {
    log += "text " + std::to_string(depth) + " '" + std::string(s, n) + "'\n";
  }
  void close(size_t depth, size_t end) override {
    size_t at = starts_.back();
    starts_.pop_back();
    log += "close " + std::to_string(depth) + " " + span(at, end) + "\n";
  }
  std::string log;

 protected:
  // The bytes of [at, end), or the offsets.
  std::string span(size_t at, size_t end) const {
    if (!showBytes_) return std::to_string(at) + ".." + std::to_string(end);
    return "[" + std::string(file_->bytes + at, end - at) + "]";
  }

 private:
  const XMLFile *file_;
  bool showBytes_;
  std::vector<size_t> starts_;
};

// A Recorder whose elements with one of the given tags are items: each
// item's line shows its bytes, how deep it goes and what a reader of its
// part saw inside it.
class ItemRecorder : public Recorder {
 public:
  // Writes what is inside each item, one item after another.
  class Reader : public XMLItemReader {
   public:
    void open(size_t depth, const char *name, size_t n) override {
      current_ += " <" + std::to_string(depth) + std::string(name, n);
    }
    void text(size_t depth, const char *s, size_t n) override {
      current_ += " '" + std::to_string(depth) + std::string(s, n) + "'";
    }
    void close(size_t depth) override {
      current_ += " >" + std::to_string(depth);
      if (depth != 1) return;
      items.push_back(current_);
      current_.clear();
    }
    std::vector<std::string> items;

   private:
    std::string current_;
  };

  ItemRecorder(const XMLFile *file, std::vector<std::string> tags, bool showBytes = true)
      : Recorder(file, showBytes), tags_(std::move(tags)) {}
  bool isItem(const char *name, size_t n) const override {
    for (const std::string &tag : tags_)
      if (tag.size() == n && memcmp(tag.data(), name, n) == 0) return true;
    return false;
  }
  std::unique_ptr<XMLItemReader> newItemReader() const override { return std::make_unique<Reader>(); }
  void item(size_t depth, const char *name, size_t n, size_t at, size_t end, size_t deepest, XMLItemReader *reader,
            size_t k) override {
    log += "item " + std::to_string(depth) + " " + std::string(name, n) + " " + span(at, end) + " " +
           std::to_string(deepest) + static_cast<Reader *>(reader)->items.at(k) + "\n";
    readers.insert(reader);
  }
  std::set<XMLItemReader *> readers;  // one per part, or one for the whole scan

 private:
  std::vector<std::string> tags_;
};
