// The scanner the XML readers share: one pass over a file's bytes that tells
// a sink about text, start tags, attributes, end tags and declarations, and
// the sink that follows the open elements by name only. Internal to lib/xml.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/util.h"

namespace xmlscan {

// Zero bytes after the NUL that ends a file's bytes, so that the scanner may
// read a few words past any position up to the NUL.
constexpr size_t kSlack = 64;

// Writes the message of an end tag that meets no open element.
inline void reportAtRoot() { fputs("Already at the root\n", U_stderr()); }

// Writes the message of an end tag whose name is not the open element's.
inline void reportMismatch(const char *open, size_t openLen, const char *close, size_t closeLen) {
  std::string message = "Mismatched tags (";
  message.append(open, openLen);
  message += " != ";
  message.append(close, closeLen);
  message += ")\n";
  fwrite(message.data(), 1, message.size(), U_stderr());
}

// How a start tag ended. NoKey: at a quote without a key, after which the
// rest of the tag is read as text.
enum class TagEnd { Open, SelfClosing, NoKey, Cut };

// Whether the bytes at `at` are token followed by a space, a ">" or the end.
inline bool markupIs(const char *buf, size_t len, size_t at, const char *token) {
  size_t n = strlen(token);
  if (at + n > len || memcmp(buf + at, token, n) != 0) return false;
  size_t after = at + n;
  return after >= len || buf[after] == ' ' || buf[after] == '>';
}

// Word-at-a-time scanning: eight bytes are loaded at once (the file's copy
// has room to read past its end) and the lowest byte equal to a given one is
// found with the usual zero-byte trick, which is exact for the lowest match.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// The eight bytes at p as one word, the first byte lowest.
inline uint64_t loadWord(const char *p) {
  uint64_t w;
  memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// A word whose lowest set high bit marks the lowest zero byte of w.
inline uint64_t zeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// A word whose lowest set high bit marks the lowest byte of w equal to c.
inline uint64_t bytesEqual(uint64_t w, char c) {
  return zeroBytes(w ^ (kOnes * static_cast<unsigned char>(c)));
}

// The index of the byte that the lowest set high bit of a non-zero mark is in.
inline size_t firstMarked(uint64_t mark) { return static_cast<size_t>(__builtin_ctzll(mark)) >> 3; }

// The first c in buf[pos, len), or len: word by word over a short stretch,
// memchr over a long one.
inline size_t findByte(const char *buf, size_t len, size_t pos, char c) {
  for (size_t stop = pos + 64; pos < len; pos += 8) {
    if (pos >= stop) {
      const void *hit = memchr(buf + pos, c, len - pos);
      return hit ? static_cast<size_t>(static_cast<const char *>(hit) - buf) : len;
    }
    if (uint64_t mark = bytesEqual(loadWord(buf + pos), c)) return std::min(pos + firstMarked(mark), len);
  }
  return len;
}

// Where a start tag's name ends: at the first space, ">" or "/>", or at the
// NUL at the end of the input (no NUL comes before it, and the bytes ahead of
// the scanner are never overwritten).
inline size_t nameEnd(const char *buf, size_t pos) {
  for (;;) {
    uint64_t w = loadWord(buf + pos);
    uint64_t mark = bytesEqual(w, ' ') | bytesEqual(w, '>') | bytesEqual(w, '/') | zeroBytes(w);
    if (mark == 0) {
      pos += 8;
      continue;
    }
    pos += firstMarked(mark);
    if (buf[pos] != '/' || buf[pos + 1] == '>') return pos;
    pos++;  // a "/" inside the name
  }
}

// Whether the n bytes at a and at b are equal; both may be read a word past n.
inline bool sameBytes(const char *a, const char *b, size_t n) {
  if (n == 0) return true;
  if (n > 8) return memcmp(a, b, n) == 0;
  return ((loadWord(a) ^ loadWord(b)) << (64 - 8 * n)) == 0;
}

// Reads the attributes of a start tag from pos (just after its name) to just
// after the tag, or to the end of the input; each complete key/value pair
// goes to onAttribute(key, keyLength, value, valueLength) (offsets in buf),
// called while pos is on the value's closing quote.
template <class OnAttribute>
inline TagEnd readAttributes(const char *buf, size_t len, size_t &pos, bool quiet, OnAttribute &&onAttribute) {
  size_t wordStart = 0, wordLen = 0;  // the word being read
  bool wordDone = false;              // it was followed by a space
  size_t keyStart = 0, keyLen = 0;    // the pending key
  bool havePending = false;
  while (pos < len) {
    char c = buf[pos];
    if (c == ' ') {
      if (wordLen > 0) wordDone = true;
      pos++;
    } else if (c == '>' || (c == '/' && buf[pos + 1] == '>')) {
      bool selfClosing = c == '/';
      pos += selfClosing ? 2 : 1;
      return selfClosing ? TagEnd::SelfClosing : TagEnd::Open;
    } else if (c == '=' || c == '"') {
      // "=" makes the word the pending key; a quote does only when no key
      // is pending (a word followed directly by a value).
      if (wordLen > 0 && (c == '=' || !havePending)) {
        keyStart = wordStart;
        keyLen = wordLen;
        havePending = true;
      }
      wordLen = 0;
      wordDone = false;
      pos++;
      if (c == '=') continue;
      if (!havePending) {
        if (!quiet) fputs("Value has no key\n", U_stderr());
        return TagEnd::NoKey;
      }
      size_t valueStart = pos;
      pos = findByte(buf, len, pos, '"');
      if (pos >= len) return TagEnd::Cut;
      onAttribute(keyStart, keyLen, valueStart, pos - valueStart);
      havePending = false;
      pos++;
    } else {
      if (wordDone || wordLen == 0) {  // an earlier word followed by neither "=" nor a value
        wordStart = pos;
        wordLen = 0;
        wordDone = false;
      }
      wordLen++;
      pos++;
    }
  }
  return TagEnd::Cut;
}

// The version and encoding of one declaration, as slices of the input.
struct Declaration {
  const char *version = nullptr;
  size_t versionLen = 0;
  const char *encoding = nullptr;
  size_t encodingLen = 0;
};

// Reads a declaration from pos (just after its "<"), keeping the first values
// of the keys version and encoding.
inline Declaration readDeclaration(const char *buf, size_t len, size_t &pos, bool quiet) {
  Declaration decl;
  pos = nameEnd(buf, pos);
  readAttributes(buf, len, pos, quiet, [&](size_t key, size_t keyLen, size_t value, size_t valueLen) {
    if (keyLen == 7 && memcmp(buf + key, "version", 7) == 0 && decl.version == nullptr) {
      decl.version = buf + value;
      decl.versionLen = valueLen;
    } else if (keyLen == 8 && memcmp(buf + key, "encoding", 8) == 0 && decl.encoding == nullptr) {
      decl.encoding = buf + value;
      decl.encodingLen = valueLen;
    }
  });
  return decl;
}

// Where scanning resumes after the comment whose "<" is at lt: after the first
// ">" preceded by two hyphens, those of "<!--" included, or at the end.
inline size_t commentEnd(const char *buf, size_t len, size_t lt) {
  for (size_t end = lt + 4; (end = findByte(buf, len, end, '>')) < len; end++)
    if (buf[end - 1] == '-' && buf[end - 2] == '-') return end + 1;
  return len;
}

// What a sink made of an end tag: it closed the open element, it was cut
// short by the end of the input (and closes nothing), or it failed the load
// (after its message).
enum class EndTag { Closed, Cut, Failed };

// What scanDocument (below) does, for the markup that begins in [from,
// limit): from is where markup or a run of text begins, and buf[limit] is a
// "<" or the NUL at len. stopped is where the scan stopped: limit when the
// markup before it ended just there, past it when the last one went on.
template <class Sink>
inline bool scanRange(char *buf, size_t len, size_t from, size_t limit, Sink &sink, bool quiet,
                      size_t &stopped) {
  size_t pos = from;
  while (pos < limit) {
    size_t lt = findByte(buf, len, pos, '<');
    if (lt >= len) break;  // a run after the last markup is dropped
    if (lt > pos) sink.text(buf + pos, lt - pos);
    if (lt >= limit) {
      pos = lt;
      break;
    }
    char next = buf[lt + 1];
    if (next == '/') {
      EndTag end = sink.endTag(buf, len, lt + 2, pos);
      if (end == EndTag::Cut) break;  // cut short: closes nothing
      if (end == EndTag::Failed) return false;
    } else if (next == '!' && markupIs(buf, len, lt + 1, "!--")) {
      pos = commentEnd(buf, len, lt);
    } else if (next == '?' && markupIs(buf, len, lt + 1, "?xml")) {
      pos = lt + 1;
      sink.declaration(readDeclaration(buf, len, pos, quiet));
    } else if (next == '!' || next == '?') {
      size_t gt = findByte(buf, len, lt + 2, '>');
      pos = gt < len ? gt + 1 : len;
    } else {
      size_t nameStart = lt + 1;
      pos = nameEnd(buf, nameStart);
      sink.startTag(buf + nameStart, pos - nameStart);
      if (buf[pos] == '>') {  // no attributes: the common case
        pos++;
        sink.tagDone(TagEnd::Open, pos);
        continue;
      }
      TagEnd end =
          readAttributes(buf, len, pos, quiet, [&](size_t key, size_t keyLen, size_t value, size_t valueLen) {
            sink.attribute(buf + key, keyLen, buf + value, valueLen);
          });
      sink.tagDone(end, pos);
    }
  }
  stopped = pos;
  return true;
}

// Scans buf[0, len) (buf[len] is a NUL) and tells sink what it finds:
//   text(start, n)               a non-empty run that ends at a "<"
//   endTag(buf, len, start, pos) an end tag whose name starts at buf + start;
//                                when it closes an element, pos is set after
//                                its ">"
//   startTag(name, n)            a start tag's name, before its attributes
//   attribute(k, kn, v, vn)      one of its key/value pairs
//   tagDone(end, pos)            how the start tag ended, pos just after it
//   declaration(decl)            the values of an XML declaration
// A sink may overwrite the byte after any slice it is given: the scanner has
// passed it and never reads it again. False when an end tag failed.
template <class Sink>
inline bool scanDocument(char *buf, size_t len, Sink &sink, bool quiet) {
  size_t stopped;
  return scanRange(buf, len, 0, len, sink, quiet, stopped);
}


// Follows the open elements by name only, for the scan that decides whether
// the file is complete: a run of equal names nested in one another is one
// entry with a count.
class OpenNames {
 public:
  // A quiet one writes no message when an end tag fails.
  explicit OpenNames(bool quiet = false) : quiet_(quiet) {}

  // Text makes no difference to the open elements.
  void text(char *, size_t) {}

  // Closes the innermost open element when the end tag at start names it.
  EndTag endTag(char *buf, size_t len, size_t start, size_t &pos) {
    if (!runs_.empty()) {  // as in TreeBuilder::endTag
      Run &top = runs_.back();
      size_t n = top.len;
      if (start + n < len && buf[start + n] == '>' && sameBytes(top.name, buf + start, n)) {
        if (--top.count == 0) runs_.pop_back();
        pos = start + n + 1;
        return EndTag::Closed;
      }
    }
    size_t end = findByte(buf, len, start, '>');
    if (end >= len) return EndTag::Cut;
    if (quiet_) return EndTag::Failed;
    if (runs_.empty())
      reportAtRoot();
    else
      reportMismatch(runs_.back().name, runs_.back().len, buf + start, end - start);
    return EndTag::Failed;
  }

  // Remembers the name until the tag is known to stay open.
  void startTag(char *name, size_t n) {
    started_ = name;
    startedLen_ = n;
  }

  // Attributes make no difference to the open elements.
  void attribute(char *, size_t, char *, size_t) {}

  // An element that did not close itself is open.
  void tagDone(TagEnd end, size_t) {
    if (end == TagEnd::SelfClosing) return;
    if (!runs_.empty() && runs_.back().len == startedLen_ &&
        sameBytes(runs_.back().name, started_, startedLen_))
      runs_.back().count++;
    else
      runs_.push_back({started_, startedLen_, 1});
  }

  // Keeps the latest version and encoding, as a load would leave them.
  void declaration(const Declaration &decl) {
    if (decl.version) {
      latest_.version = decl.version;
      latest_.versionLen = decl.versionLen;
    }
    if (decl.encoding) {
      latest_.encoding = decl.encoding;
      latest_.encodingLen = decl.encodingLen;
    }
  }

  // Whether an element is still open.
  bool anyOpen() const { return !runs_.empty(); }
  // The outermost open element's name (when anyOpen()).
  std::pair<const char *, size_t> outermost() const { return {runs_.front().name, runs_.front().len}; }
  // The declaration values seen.
  const Declaration &declaration() const { return latest_; }

 private:
  // Equal names nested count times.
  struct Run {
    const char *name;
    size_t len;
    size_t count;
  };

  bool quiet_;
  std::vector<Run> runs_;
  const char *started_ = nullptr;
  size_t startedLen_ = 0;
  Declaration latest_;
};


}  // namespace xmlscan
