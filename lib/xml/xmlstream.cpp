// The mapped file and the check scan of the streaming readers.
#include "xml/xmlstream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "support/parallel.h"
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

// Gives back the whole pages of bytes[from, to) of a mapped file.
void giveBack(XMLFile *file, size_t from, size_t to) {
  size_t page = pageSize();
  size_t start = (from + page - 1) / page * page, end = to / page * page;
  if (file->fd >= 0 && end > start) madvise(file->bytes + start, end - start, MADV_DONTNEED);
}

// Gives back the whole pages from the last one given back to offset to.
void dropPages(XMLFile *file, size_t to) {
  giveBack(file, file->releasedTo, to);
  file->releasedTo = std::max(file->releasedTo, to / pageSize() * pageSize());
}

// How far a search or a scan on one of several threads goes before it
// gives back the pages behind it.
constexpr size_t kPieceReleaseStep = size_t{1} << 20;

// Where the first NUL of bytes[from, to) is, or to. A mapped file is read
// with pread a piece at a time, so that the search leaves its mapping as it
// was (touching the mapping, and giving its pages back behind, costs each
// page a fault and every thread of the process a flush of its mappings);
// the bytes it could not read, and a copy read into memory, are searched
// where they lie, their pages given back as the search passes them.
size_t nulIn(XMLFile *file, size_t from, size_t to, size_t step) {
  constexpr size_t kPiece = size_t{256} << 10;
  thread_local std::vector<char> piece;
  if (file->fd >= 0) {
    piece.resize(kPiece);
    for (; from < to;) {
      ssize_t got = pread(file->fd, piece.data(), std::min(kPiece, to - from), static_cast<off_t>(from));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // the file changed under the run: search what the mapping holds
      if (const void *nul = memchr(piece.data(), '\0', static_cast<size_t>(got)))
        return from + static_cast<size_t>(static_cast<const char *>(nul) - piece.data());
      from += static_cast<size_t>(got);
    }
  }
  for (size_t at = from; at < to; at += step) {
    size_t n = std::min(step, to - at);
    if (const void *nul = memchr(file->bytes + at, '\0', n))
      return static_cast<size_t>(static_cast<const char *>(nul) - file->bytes);
    giveBack(file, at, at + n);
  }
  return to;
}

// Where the input ends: at its first NUL, or after its last byte. A large
// file is searched in pieces on threads of their own.
size_t firstNul(XMLFile *file) {
  size_t len = file->len;
  constexpr size_t kShare = size_t{4} << 20;  // the least a thread searches
  size_t pieces = std::min<size_t>(U_workerCount(), len / kShare);
  if (pieces < 2) return nulIn(file, 0, len, kReleaseStep);
  std::vector<size_t> found(pieces, len);
  U_atOnce(pieces, [&](size_t k) {
    size_t from = len / pieces * k, to = k + 1 == pieces ? len : len / pieces * (k + 1);
    found[k] = nulIn(file, from, to, kPieceReleaseStep);
    if (found[k] == to) found[k] = len;
  });
  return *std::min_element(found.begin(), found.end());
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
  file->len = firstNul(file);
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
  XMLDocument_loadElement(&doc_, scratch.data(), end - start, &pooled_);
  element_ = XMLNode_child(doc_.root, 0);
}

// Gives the tree back.
XMLElementTree::~XMLElementTree() {
  if (pooled_)
    XMLDocument_dropElement(&doc_);
  else
    XMLDocument_freeTree(&doc_);
}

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

// The item a scan is inside, while open: its depth (from wherever the scan
// counts), its name, where it starts and how deep the elements inside it
// go. It tells the reader what is inside, the item's own element at depth 1.
struct OpenItem {
  bool open = false;
  long depth = 0;
  const char *name = nullptr;
  size_t n = 0, at = 0, deepest = 0;

  // The item's start tag, at depth and offset at: the item begins.
  void begin(long d, const char *tag, size_t len, size_t offset) { *this = {true, d, tag, len, offset, 0}; }
  // A start tag at depth d, the item's own or one inside it.
  void startTag(XMLItemReader *reader, long d, const char *tag, size_t len) {
    deepest = std::max(deepest, static_cast<size_t>(d - depth));
    if (reader) reader->open(inside(d), tag, len);
  }
  // A run of text of the innermost open element, at depth d.
  void text(XMLItemReader *reader, long d, const char *start, size_t len) const {
    if (reader) reader->text(inside(d), start, len);
  }
  // The element at depth d is closed; true when it was the item's own, which
  // ends the item (its fields stay for the caller to tell).
  bool closed(XMLItemReader *reader, long d) {
    if (reader) reader->close(inside(d));
    if (d != depth) return false;
    open = false;
    return true;
  }

 private:
  // The depth inside the item of an element at depth d.
  size_t inside(long d) const { return static_cast<size_t>(d - depth + 1); }
};

// The sink of a check scan: follows the open elements by name as the
// loaders' first scan does, counts their depth for the observer, tells it
// the items whole (and their inside to the reader), and gives back the
// pages the scan has passed (nothing it keeps is written, so they read the
// same when touched again).
class Checker {
 public:
  Checker(XMLFile *file, XMLObserver *observer, XMLItemReader *reader)
      : file_(file), observer_(observer), reader_(reader) {}

  // A run of text of the innermost open element.
  void text(char *start, size_t n) {
    if (item_.open)
      item_.text(reader_, depth(), start, n);
    else
      observer_->text(depth_, start, n);
  }

  // An end tag: closes the innermost element when it names it.
  EndTag endTag(char *buf, size_t len, size_t start, size_t &pos) {
    EndTag result = names_.endTag(buf, len, start, pos);
    if (result == EndTag::Closed) closed(pos);
    return result;
  }

  // A start tag's name: the element exists from here on, however its tag ends.
  void startTag(char *name, size_t n) {
    size_t at = static_cast<size_t>(name - file_->bytes) - 1;
    if (at >= file_->releasedTo + kReleaseStep) dropPages(file_, at);
    names_.startTag(name, n);
    if (!item_.open && observer_->isItem(name, n)) item_.begin(depth() + 1, name, n, at);
    if (item_.open)
      item_.startTag(reader_, depth() + 1, name, n);
    else
      observer_->open(depth_ + 1, name, n, at);
  }

  // One attribute of the element just opened.
  void attribute(char *key, size_t keyLen, char *value, size_t valueLen) {
    if (!item_.open) observer_->attribute(key, keyLen, value, valueLen);
  }

  // The start tag's end: an element that closed itself is done at once.
  void tagDone(TagEnd end, size_t pos) {
    names_.tagDone(end, pos);
    depth_++;
    if (end == TagEnd::SelfClosing) closed(pos);
  }

  // Declarations make no difference to the check.
  void declaration(const Declaration &) {}

  const OpenNames &names() const { return names_; }

 private:
  // The depth of the innermost open element, as the item counts it.
  long depth() const { return static_cast<long>(depth_); }

  // The innermost element is closed, just before end.
  void closed(size_t end) {
    if (!item_.open)
      observer_->close(depth_, end);
    else if (item_.closed(reader_, depth()))
      observer_->item(depth_, item_.name, item_.n, item_.at, end, item_.deepest, reader_, items_++);
    depth_--;
  }

  XMLFile *file_;
  XMLObserver *observer_;
  XMLItemReader *reader_;
  OpenNames names_;
  size_t depth_ = 0;
  OpenItem item_;
  size_t items_ = 0;  // the items told so far
};

// The scan in parts. Each part is scanned from its start on a thread of its
// own, quietly, with the elements before it unknown: what it finds outside
// items is kept as a list of events, and its items are read whole as the
// check scan reads them. Once every part is done, the events are checked
// in order against the elements the parts before left open, and only then
// told to the observer. A part gives up (and with it the scan in parts) at
// anything the check scan would write a message for or might decide
// otherwise: the next end tag after such a start tag, or after too many
// events.

// One event outside the items, as a part keeps it, its texts copied (the
// part gives back the pages it has passed, and touching them again would
// bring back many more around each).
struct PartEvent {
  enum Kind : uint8_t { Open, Attribute, Text, Close, SelfClose, Item } kind;
  size_t name, n;      // in the part's copies: the tag, the end tag's name, the key or the run
  size_t at;           // Open, Item: where its "<" is; Attribute: the value's length
  size_t end;          // Close, SelfClose, Item: the offset just after it
  size_t deepest;      // Item: how deep it goes
  size_t value;        // Attribute: in the part's copies, the value
};

// How many bytes of a part come for each event it may keep, and for each
// byte of the texts it copies: no part keeps more than a fraction of its size.
constexpr size_t kBytesPerEvent = 64;
constexpr size_t kBytesPerCopy = 8;

// The sink of one part's scan.
class PartScan {
 public:
  PartScan(XMLFile *file, const XMLObserver *observer, XMLItemReader *reader, size_t from, size_t to,
           const std::atomic<bool> &givenUp)
      : file_(file), observer_(observer), reader_(reader), names_(true), from_(from), to_(to), releasedTo_(from),
        maxEvents_((to - from) / kBytesPerEvent + 64), maxCopied_((to - from) / kBytesPerCopy + 4096),
        givenUp_(givenUp) {}

  // A run of text: an event, or the reader's inside an item.
  void text(char *start, size_t n) {
    if (item_.open)
      item_.text(reader_, depth_, start, n);
    else
      keep(PartEvent::Text, start, n);
  }

  // An end tag: inside an item it must close the innermost element there;
  // outside, it is kept with its name, to be matched later.
  EndTag endTag(char *buf, size_t len, size_t start, size_t &pos) {
    if (failed_ || givenUp_.load(std::memory_order_relaxed)) return giveUp();
    if (item_.open) {
      if (names_.endTag(buf, len, start, pos) != EndTag::Closed) return giveUp();
      closedInItem(pos);
      return EndTag::Closed;
    }
    size_t gt = findByte(buf, len, start, '>');
    if (gt >= len) return giveUp();
    pos = gt + 1;
    depth_--;
    keep(PartEvent::Close, buf + start, gt - start, 0, pos);
    return EndTag::Closed;
  }

  // A start tag's name: an event, the start of an item, or inside one.
  void startTag(char *name, size_t n) {
    size_t at = static_cast<size_t>(name - file_->bytes) - 1;
    if (at >= releasedTo_ + kPieceReleaseStep) release(at);
    if (!item_.open && observer_->isItem(name, n)) item_.begin(depth_ + 1, name, n, at);
    if (!item_.open) {
      keep(PartEvent::Open, name, n, at);
      return;
    }
    names_.startTag(name, n);
    item_.startTag(reader_, depth_ + 1, name, n);
  }

  // An attribute outside the items is an event.
  void attribute(char *key, size_t keyLen, char *value, size_t valueLen) {
    if (!item_.open) keep(PartEvent::Attribute, key, keyLen, valueLen, 0, 0, value);
  }

  // The start tag's end. One the check scan writes a message for, or that
  // the end of the input cut short, is left to that scan.
  void tagDone(TagEnd end, size_t pos) {
    if (end != TagEnd::Open && end != TagEnd::SelfClosing) failed_ = true;
    if (item_.open) names_.tagDone(end, pos);
    depth_++;
    if (end != TagEnd::SelfClosing) return;
    if (item_.open) {
      closedInItem(pos);
      return;
    }
    depth_--;
    keep(PartEvent::SelfClose, nullptr, 0, 0, pos);
  }

  // Declarations make no difference to the check.
  void declaration(const Declaration &) {}

  // Whether the part was read to its end without giving up, and ended
  // outside an item.
  bool whole() const { return !failed_ && !item_.open; }
  // Gives back the whole pages of the part, all of them again: with many
  // parts at once, pages given back behind a scan do not all stay so.
  void releaseAll() {
    releasedTo_ = from_;
    release(to_);
  }

  std::vector<PartEvent> events;
  std::string copies;  // the texts of the events, one after another

 private:
  // Keeps an event with a copy of text[0, n) (and of value[0, at] for an
  // attribute), unless there are too many or they are too long.
  void keep(PartEvent::Kind kind, const char *text, size_t n, size_t at = 0, size_t end = 0,
            size_t deepest = 0, const char *value = nullptr) {
    size_t valueLen = value != nullptr ? at : 0;
    if (events.size() >= maxEvents_ || copies.size() + n + valueLen > maxCopied_) {
      failed_ = true;
      return;
    }
    events.push_back({kind, copies.size(), n, at, end, deepest, copies.size() + n});
    if (n > 0) copies.append(text, n);
    if (valueLen > 0) copies.append(value, valueLen);
  }

  // Gives back the whole pages from where the last release ended to offset to.
  void release(size_t to) {
    giveBack(file_, releasedTo_, to);
    releasedTo_ = std::max(releasedTo_, to / pageSize() * pageSize());
  }

  // The end tag of the next element fails: the scan stops there.
  EndTag giveUp() {
    failed_ = true;
    return EndTag::Failed;
  }

  // The innermost element inside an item is closed, just before end.
  void closedInItem(size_t end) {
    if (item_.closed(reader_, depth_)) keep(PartEvent::Item, item_.name, item_.n, item_.at, end, item_.deepest);
    depth_--;
  }

  XMLFile *file_;
  const XMLObserver *observer_;
  XMLItemReader *reader_;
  OpenNames names_;  // of the elements inside the item
  size_t from_, to_;
  size_t releasedTo_;
  size_t maxEvents_, maxCopied_;
  const std::atomic<bool> &givenUp_;
  long depth_ = 0;  // from the part's start: below 0 after an end tag of an element before it
  OpenItem item_;
  bool failed_ = false;
};

// One part of the scan in parts: where it lies, its scan and its reader.
struct Part {
  size_t from = 0, to = 0;
  std::unique_ptr<XMLItemReader> reader;
  std::unique_ptr<PartScan> scan;
};

// Where a part that begins at or after from may start: at the first start
// tag of an item there, or len when there is none in the next few bytes.
size_t itemStart(const XMLFile *file, const XMLObserver *observer, size_t from) {
  constexpr size_t kSearched = size_t{1} << 20;
  char *buf = file->bytes;
  size_t stop = std::min(file->len, from + kSearched);
  while (from < stop) {
    const void *hit = memchr(buf + from, '<', stop - from);
    if (hit == nullptr) break;
    size_t at = static_cast<size_t>(static_cast<const char *>(hit) - buf);
    size_t end = nameEnd(buf, at + 1);
    if (end > at + 1 && observer->isItem(buf + at + 1, end - at - 1)) return at;
    from = at + 1;
  }
  return file->len;
}

// Whether some part has given up, on a cache line of its own: the parts
// read it all the time, and a line another thread writes would be fetched
// again each time.
struct alignas(64) GivenUp {
  std::atomic<bool> flag{false};
  char pad[64 - sizeof(std::atomic<bool>)];
};

// Scans one part and decides whether it fits: read whole, without giving
// up, and (unless it is the last) up to the next part's start exactly. Its
// scan and reader are made here, in this thread's memory, away from the
// other parts' (which would share cache lines with them otherwise).
void scanPart(XMLFile *file, const XMLObserver *observer, Part &part, bool last, GivenUp &givenUp) {
  part.reader = observer->newItemReader();
  part.scan = std::make_unique<PartScan>(file, observer, part.reader.get(), part.from, part.to, givenUp.flag);
  size_t stopped = 0;
  bool ok = scanRange(file->bytes, file->len, part.from, part.to, *part.scan, true, stopped);
  part.scan->releaseAll();
  if (!ok || !part.scan->whole() || (!last && stopped != part.to)) givenUp.flag = true;
}

// Runs the scan in parts and, when they fit together, tells the observer
// what they found: the result of the check; nothing when there are no
// parts or they do not fit (the observer has been told nothing then).
std::optional<XMLCheck> checkInParts(XMLFile *file, XMLObserver *observer, std::string *unclosed,
                                     const XMLParts &settings) {
  unsigned threads = settings.threads != 0 ? settings.threads : U_workerCount();
  size_t count = std::min<size_t>(threads, file->len / std::max<size_t>(settings.smallest, 1));
  std::vector<size_t> starts{0};
  for (size_t k = 1; k < count; k++) {
    size_t at = itemStart(file, observer, std::max(file->len / count * k, starts.back() + 1));
    if (at < file->len) starts.push_back(at);
  }
  if (starts.size() < 2) return std::nullopt;
  starts.push_back(file->len);

  std::vector<Part> parts(starts.size() - 1);
  GivenUp givenUp;
  for (size_t k = 0; k < parts.size(); k++) {
    parts[k].from = starts[k];
    parts[k].to = starts[k + 1];
  }
  U_atOnce(parts.size(), [&](size_t k) { scanPart(file, observer, parts[k], k + 1 == parts.size(), givenUp); });
  file->releasedTo = 0;  // the next reading starts from the beginning again
  if (givenUp.flag) return std::nullopt;

  // Every end tag must close the innermost element open before it.
  std::vector<std::pair<const char *, size_t>> open;  // the elements open, outermost first
  for (const Part &part : parts) {
    const char *copies = part.scan->copies.data();
    for (const PartEvent &e : part.scan->events) {
      if (e.kind == PartEvent::Open) {
        open.emplace_back(copies + e.name, e.n);
      } else if (e.kind == PartEvent::SelfClose) {
        open.pop_back();
      } else if (e.kind == PartEvent::Close) {
        if (open.empty() || open.back().second != e.n || memcmp(open.back().first, copies + e.name, e.n) != 0)
          return std::nullopt;
        open.pop_back();
      }
    }
  }

  // They fit: the observer is told everything in order.
  size_t depth = 0;
  for (const Part &part : parts) {
    const char *copies = part.scan->copies.data();
    size_t items = 0;
    for (const PartEvent &e : part.scan->events) {
      const char *name = copies + e.name;
      switch (e.kind) {
        case PartEvent::Open: observer->open(++depth, name, e.n, e.at); break;
        case PartEvent::Attribute: observer->attribute(name, e.n, copies + e.value, e.at); break;
        case PartEvent::Text: observer->text(depth, name, e.n); break;
        case PartEvent::Close:
        case PartEvent::SelfClose: observer->close(depth--, e.end); break;
        case PartEvent::Item:
          observer->item(depth + 1, name, e.n, e.at, e.end, e.deepest, part.reader.get(), items++);
          break;
      }
    }
  }
  if (open.empty()) return XMLCheck::Complete;
  unclosed->assign(open.front().first, open.front().second);
  return XMLCheck::Unclosed;
}

}  // namespace

// Scans the whole file once for the decisions of a complete load: in parts
// when they fit together, else on this thread.
XMLCheck XMLFile_check(XMLFile *file, XMLObserver *observer, std::string *unclosed, const XMLParts &parts) {
  if (std::optional<XMLCheck> result = checkInParts(file, observer, unclosed, parts)) return *result;
  std::unique_ptr<XMLItemReader> reader = observer->newItemReader();
  Checker checker(file, observer, reader.get());
  bool ok = scanDocument(file->bytes, file->len, checker, false);
  dropPages(file, file->len);
  file->releasedTo = 0;  // the next reading starts from the beginning again
  if (!ok) return XMLCheck::Failed;
  if (!checker.names().anyOpen()) return XMLCheck::Complete;
  auto [name, n] = checker.names().outermost();
  unclosed->assign(name, n);
  return XMLCheck::Unclosed;
}
