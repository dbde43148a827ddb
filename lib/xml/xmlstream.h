// Reading a large XML file without holding it: the file is mapped, checked
// in one pass that reports its elements to an observer, and then read again
// a stretch at a time (one element's tree with XMLDocument_loadBytes), each
// stretch's pages given back once it is done with.
#pragma once

#include <cstddef>
#include <string>

// A file mapped for reading: bytes[len] is the first NUL (the one after the
// last byte when the file has none), and at least 64 zero bytes follow the
// file. The bytes may be written (a tree ends its strings in place); what is
// written stays in this process.
struct XMLFile {
  char *bytes = nullptr;
  size_t len = 0;
  size_t mapped = 0;         // bytes of the whole mapping
  bool fromFile = false;     // pages given back are read again from the file
  size_t releasedTo = 0;     // pages before this offset have been given back
  size_t unmappedTo = 0;     // pages before this offset are no longer mapped
};

// Maps the file at path; false (after "Could not load file from '...'", as
// the loaders write it) when it cannot be opened or read.
bool XMLFile_open(XMLFile *file, const char *path);
// Unmaps the file.
void XMLFile_close(XMLFile *file);
// Gives back the pages that lie some megabytes or more before offset to
// (in steps of as much): they are read again
// from the file when touched (what was written into them is lost). Does
// nothing for input that is not a mapped regular file.
void XMLFile_releaseBefore(XMLFile *file, size_t to);
// Unmaps the whole pages before offset to: they may not be touched again.
// For a reading that never goes back.
void XMLFile_unmapBefore(XMLFile *file, size_t to);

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
