// The mapped file and the check scan of the streaming readers.
#include "xml/xmlstream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/util.h"
#include "xml/xmlscan.h"

using namespace xmlscan;

namespace {

// How far the check scan runs ahead before it gives back the pages behind it.
constexpr size_t kReleaseStep = size_t{16} << 20;

// The size of a page.
size_t pageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Maps bytes of zeroed memory; ends the run when the system has none.
char *mapZeroed(size_t bytes) {
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    fputs("\nRan out of memory!\n", U_stderr());
    U_exit(1);
  }
  return static_cast<char *>(p);
}

// Gives back the whole pages from the last one given back to offset to.
void dropPages(XMLFile *file, size_t to) {
  size_t end = to / pageSize() * pageSize();
  if (file->fd < 0 || end <= file->releasedTo) return;
  madvise(file->bytes + file->releasedTo, end - file->releasedTo, MADV_DONTNEED);
  file->releasedTo = end;
}

// Reads what fd gives (a pipe or a device) into zeroed memory of its own.
bool readAll(int fd, XMLFile *file) {
  size_t room = size_t{1} << 20, used = 0;
  char *buf = mapZeroed(room + kSlack);
  for (;;) {
    if (used == room) {
      char *larger = mapZeroed(room * 2 + kSlack);
      memcpy(larger, buf, used);
      munmap(buf, room + kSlack);
      buf = larger;
      room *= 2;
    }
    ssize_t got = read(fd, buf + used, room - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      munmap(buf, room + kSlack);
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  file->bytes = buf;
  file->len = used;
  file->mapped = room + kSlack;
  return true;
}

}  // namespace

// Maps the file at path, with zeroed pages after it.
bool XMLFile_open(XMLFile *file, const char *path) {
  *file = XMLFile{};
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0;
  struct stat st;
  if (ok && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size_t size = static_cast<size_t>(st.st_size);
    size_t page = pageSize();
    size_t fileBytes = (size + page - 1) / page * page;
    size_t total = fileBytes + (kSlack + page - 1) / page * page;
    // Zeroed memory for the whole span, the file mapped over its start: the
    // bytes after the file's end are zero, in its last page and after it.
    char *span = mapZeroed(total);
    void *p = mmap(span, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
    if (p == MAP_FAILED) {
      munmap(span, total);
      ok = false;
    } else {
      file->bytes = span;
      file->len = size;
      file->mapped = total;
      file->fd = fd;
    }
  } else if (ok) {
    ok = readAll(fd, file);
  }
  if (fd >= 0 && file->fd != fd) close(fd);
  if (!ok) {
    fprintf(stderr, "Could not load file from '%s'\n", path);
    return false;
  }
  // The input ends at its first NUL; the search gives back the pages it
  // has passed.
  for (size_t at = 0; at < file->len; at += kReleaseStep) {
    size_t n = std::min(kReleaseStep, file->len - at);
    if (const void *nul = memchr(file->bytes + at, '\0', n)) {
      file->len = static_cast<size_t>(static_cast<const char *>(nul) - file->bytes);
      break;
    }
    dropPages(file, at + n);
  }
  file->releasedTo = 0;  // the check scan reads from the start again
  return true;
}

// Unmaps and closes the file.
void XMLFile_close(XMLFile *file) {
  if (file->bytes != nullptr) munmap(file->bytes, file->mapped);
  if (file->fd >= 0) close(file->fd);
  *file = XMLFile{};
}

// Builds the tree of the element at bytes[start, end).
XMLElementTree::XMLElementTree(XMLFile *file, size_t start, size_t end, std::vector<char> &scratch) {
  XMLFile_copy(file, start, end, scratch);
  XMLDocument_loadBytes(&doc_, scratch.data(), end - start);
  element_ = XMLNode_child(doc_.root, 0);
}

// Gives the tree back.
XMLElementTree::~XMLElementTree() { XMLDocument_freeTree(&doc_); }

// Copies bytes[start, end) and 64 zero bytes into out.
void XMLFile_copy(XMLFile *file, size_t start, size_t end, std::vector<char> &out) {
  size_t n = end - start;
  out.resize(n + kSlack);
  size_t got = 0;
  while (file->fd >= 0 && got < n) {
    ssize_t r = pread(file->fd, out.data() + got, n - got, static_cast<off_t>(start + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // the file changed under the run: take what the mapping holds
    got += static_cast<size_t>(r);
  }
  if (got < n) memcpy(out.data() + got, file->bytes + start + got, n - got);
  memset(out.data() + n, 0, kSlack);
}

namespace {

// The sink of a check scan: follows the open elements by name as the
// loaders' first scan does, counts their depth for the observer, and gives
// back the pages the scan has passed (nothing it keeps is written, so they
// read the same when touched again).
class Checker {
 public:
  Checker(XMLFile *file, XMLObserver *observer) : file_(file), observer_(observer) {}

  // A run of text of the innermost open element.
  void text(char *start, size_t n) { observer_->text(depth_, start, n); }

  // An end tag: closes the innermost element when it names it.
  EndTag endTag(char *buf, size_t len, size_t start, size_t &pos) {
    EndTag result = names_.endTag(buf, len, start, pos);
    if (result == EndTag::Closed) observer_->close(depth_--, pos);
    return result;
  }

  // A start tag's name: the element exists from here on, however its tag ends.
  void startTag(char *name, size_t n) {
    size_t at = static_cast<size_t>(name - file_->bytes) - 1;
    if (at >= file_->releasedTo + kReleaseStep) dropPages(file_, at);
    names_.startTag(name, n);
    observer_->open(depth_ + 1, name, n, at);
  }

  // One attribute of the element just opened.
  void attribute(char *key, size_t keyLen, char *value, size_t valueLen) {
    observer_->attribute(key, keyLen, value, valueLen);
  }

  // The start tag's end: an element that closed itself is done at once.
  void tagDone(TagEnd end, size_t pos) {
    names_.tagDone(end, pos);
    if (end == TagEnd::SelfClosing)
      observer_->close(depth_ + 1, pos);
    else
      depth_++;
  }

  // Declarations make no difference to the check.
  void declaration(const Declaration &) {}

  const OpenNames &names() const { return names_; }

 private:
  XMLFile *file_;
  XMLObserver *observer_;
  OpenNames names_;
  size_t depth_ = 0;
};

}  // namespace

// Scans the whole file once for the decisions of a complete load.
XMLCheck XMLFile_check(XMLFile *file, XMLObserver *observer, std::string *unclosed) {
  Checker checker(file, observer);
  bool ok = scanDocument(file->bytes, file->len, checker, false);
  dropPages(file, file->len);
  file->releasedTo = 0;  // the next reading starts from the beginning again
  if (!ok) return XMLCheck::Failed;
  if (!checker.names().anyOpen()) return XMLCheck::Complete;
  auto [name, n] = checker.names().outermost();
  unclosed->assign(name, n);
  return XMLCheck::Unclosed;
}
