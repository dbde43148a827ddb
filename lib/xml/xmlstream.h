// Reading a large XML file without holding it: the file is mapped and
// checked in one pass that reports its elements to an observer and gives
// back the pages it has passed; then the stretches the observer found (one
// element each) are read again, one at a time, into a buffer of the caller,
// and each made a tree of its own with XMLDocument_loadBytes.
#pragma once

#include <cstddef>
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
};

// How a check scan ended: an end tag that matches no open element (its
// message written), an element still open at the end (unclosed holds the
// outermost one's name), or a complete file.
enum class XMLCheck { Failed, Unclosed, Complete };

// Scans the whole file once, writing the messages and taking the decisions
// of XMLDocument_loadComplete's first scan, and tells observer about every
// element. Gives back the pages behind the scan as it goes.
XMLCheck XMLFile_check(XMLFile *file, XMLObserver *observer, std::string *unclosed);
