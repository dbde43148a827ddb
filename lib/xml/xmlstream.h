// Reading a large XML file without holding it: the file is mapped and
// checked in one pass (in parts on several threads when it is large) that
// reports its elements to an observer and gives back the pages it has
// passed; then the stretches the observer found (one element each) are read
// again, one at a time, into a buffer of the caller, and each made a tree of
// its own with XMLDocument_loadBytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "xml/lxml.h"

// A file mapped for reading: bytes[len] is the first NUL (the one after the
// last byte when the file has none), and at least 64 zero bytes follow the
// file. The mapping is private and writable (what is written stays in this
// process). Input that is not a regular file is read into memory instead.
struct XMLFile {
  char *bytes = nullptr;
  size_t len = 0;
  size_t mapped = 0;      // bytes of the whole mapping
  int fd = -1;            // the open file, when it is mapped
  size_t releasedTo = 0;  // pages before this offset have been given back
};

// Maps the file at path; false (after "Could not load file from '...'", as
// the loaders write it) when it cannot be opened or read.
bool XMLFile_open(XMLFile *file, const char *path);
// Unmaps and closes the file.
void XMLFile_close(XMLFile *file);
// Puts a copy of bytes[start, end) into out, followed by 64 zero bytes: what
// XMLDocument_loadBytes needs of its bytes. A mapped file is read with
// pread, so that its mapping is not touched again after the check scan.
void XMLFile_copy(XMLFile *file, size_t start, size_t end, std::vector<char> &out);

// The tree of the one element at bytes[start, end) of the file, built over
// a copy of them in scratch (which must outlive it and hold no other live
// tree) and given back with this object.
class XMLElementTree {
 public:
  XMLElementTree(XMLFile *file, size_t start, size_t end, std::vector<char> &scratch);
  ~XMLElementTree();
  XMLElementTree(const XMLElementTree &) = delete;
  XMLElementTree &operator=(const XMLElementTree &) = delete;

  XMLNode *element() const { return element_; }

 private:
  XMLDocument doc_{};
  XMLNode *element_;
  bool pooled_ = false;  // built in this thread's block for element trees
};

// What a scan in parts (see XMLFile_check) tells an observer about the
// inside of the items one part holds, on that part's thread: each item's
// elements, the item's own at depth 1, and their texts (not the
// attributes), item after item.
class XMLItemReader {
 public:
  virtual ~XMLItemReader() = default;
  // A start tag at depth, its name name[0, n).
  virtual void open(size_t depth, const char *name, size_t n) = 0;
  // A run of text inside the open element at depth.
  virtual void text(size_t depth, const char *start, size_t n) = 0;
  // The element at depth is closed (at 1: the item is done).
  virtual void close(size_t depth) = 0;
};

// What a check scan tells about the elements of the file, in document
// order. Depth 1 is a top-level element; offsets are into the file's bytes.
class XMLObserver {
 public:
  virtual ~XMLObserver() = default;
  // A start tag at depth, its name name[0, n), its "<" at offset at.
  virtual void open(size_t depth, const char *name, size_t n, size_t at) = 0;
  // One attribute of the element just opened.
  virtual void attribute(const char *key, size_t keyLen, const char *value, size_t valueLen) = 0;
  // A run of text inside the open element at depth (0: outside every element).
  virtual void text(size_t depth, const char *start, size_t n) = 0;
  // The element at depth is closed; end is the offset just after it.
  virtual void close(size_t depth, size_t end) = 0;

  // Whether an element named name[0, n) is an item: one the scan tells
  // whole with item() when it ends, in place of the calls for it and for
  // everything inside it, so that a scan in parts may read it on a thread
  // of its own. No element is one unless the observer says so; an element
  // inside an item is never one. Called on any thread.
  virtual bool isItem(const char *, size_t) const { return false; }
  // A reader of the inside of items, or null when the observer needs
  // nothing of it. A scan in parts makes one per part, on its thread.
  virtual std::unique_ptr<XMLItemReader> newItemReader() const { return nullptr; }
  // A whole item at depth, named name[0, n), at [at, end) in the file,
  // holding elements down to deepest levels below its own; it is item k of
  // those reader saw (reader is null when newItemReader gave none). Unless
  // overridden, an item is told as an element with nothing inside it: right
  // for an observer that ignores what is inside an item, and its attributes.
  virtual void item(size_t depth, const char *name, size_t n, size_t at, size_t end, size_t /*deepest*/,
                    XMLItemReader * /*reader*/, size_t /*k*/) {
    open(depth, name, n, at);
    close(depth, end);
  }
};

// How a check scan ended: an end tag that matches no open element (its
// message written), an element still open at the end (unclosed holds the
// outermost one's name), or a complete file.
enum class XMLCheck { Failed, Unclosed, Complete };

// How a check scan may split a file over threads: into as many parts as
// threads (0: U_workerCount()), none smaller than smallest bytes.
struct XMLParts {
  unsigned threads = 0;
  size_t smallest = size_t{4} << 20;
};

// Scans the whole file once, writing the messages and taking the decisions
// of XMLDocument_loadComplete's first scan, and tells observer about every
// element. Gives back the pages behind the scan as it goes.
//
// When the observer has items and the file is large, the scan first runs
// in parts on threads of their own, each part from an item's start tag,
// and tells the observer what they found once they are known to fit
// together: each ended where the next began, outside an item, and every end
// tag closes the element the parts before it left open. Anything else (an
// end tag that fails, a message to write, a part that ran past the next
// one's start) makes it scan again on this thread from the start, before
// anything is told. Either way the observer gets the same calls.
XMLCheck XMLFile_check(XMLFile *file, XMLObserver *observer, std::string *unclosed,
                       const XMLParts &parts = XMLParts{});
