// The cursor the direct readers share: it walks the bytes of one element in
// the fixed shape a writer of this project gives it (tags without
// attributes, in their order, texts between them, no comments), and gives
// up (throws XMLCursor::Decline) at anything else, so that the element can
// be read through its tree instead. Tags are literals, so that comparing
// them is made inline.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

class XMLCursor {
 public:
  struct Decline {};

  // A cursor at bytes[0, len).
  XMLCursor(char *bytes, size_t len) : p_(bytes), end_(bytes + len) {}

 protected:
  // A run of text in the bytes, not ended.
  struct Span {
    char *start;
    size_t n;
  };

  // Gives up on the element.
  [[noreturn]] static void decline() { throw Decline{}; }

  // Steps over a run of text up to the next "<" (a text the reader ignores).
  void skipText() {
    while (p_ < end_ && *p_ != '<') p_++;
  }
  // Whether the bytes at the cursor are t.
  template <size_t N> bool at(const char (&t)[N]) const {
    return static_cast<size_t>(end_ - p_) >= N - 1 && memcmp(p_, t, N - 1) == 0;
  }
  // Steps over t when the bytes at the cursor are t.
  template <size_t N> bool take(const char (&t)[N]) {
    if (!at(t)) return false;
    p_ += N - 1;
    return true;
  }
  // Whether the next tag, after any text, is t; the cursor is then on it.
  template <size_t N> bool next(const char (&t)[N]) {
    skipText();
    return at(t);
  }
  // Steps over the next tag, after any text, when it is t.
  template <size_t N> bool accept(const char (&t)[N]) {
    skipText();
    return take(t);
  }
  // Steps over the next tag, which must be t.
  template <size_t N> void tag(const char (&t)[N]) {
    if (!accept(t)) decline();
  }
  // The end tag of the element named t, which must come next.
  void endTag(std::string_view t) {
    skipText();
    if (static_cast<size_t>(end_ - p_) < t.size() + 3 || p_[0] != '<' || p_[1] != '/' ||
        memcmp(p_ + 2, t.data(), t.size()) != 0 || p_[2 + t.size()] != '>')
      decline();
    p_ += t.size() + 3;
  }
  // The name of the next start tag, stepping over it.
  std::string_view startTag() {
    skipText();
    if (p_ >= end_ || *p_ != '<') decline();
    const char *start = ++p_;
    while (p_ < end_ && *p_ != '>' && *p_ != ' ' && *p_ != '/' && *p_ != '<') p_++;
    if (p_ >= end_ || *p_ != '>' || p_ == start) decline();
    return std::string_view(start, static_cast<size_t>(p_++ - start));
  }

  // The text from the cursor to the end tag endTag, which must follow it
  // (empty when there is none), changing nothing.
  template <size_t N> Span span(const char (&endTag)[N]) {
    char *start = p_;
    skipText();
    Span text{start, static_cast<size_t>(p_ - start)};
    if (!take(endTag)) decline();
    return text;
  }
  // The same text ended in place; a missing text gives up, as it ends the
  // tree readers.
  template <size_t N> const char *text(const char (&endTag)[N]) {
    Span s = span(endTag);
    if (s.n == 0) decline();
    s.start[s.n] = '\0';
    return s.start;
  }

  // A nested list of open/close elements: item() reads each cell's item,
  // until a cell holds nothing (an empty cell ends the list) or only the
  // item; then every cell's end tag.
  template <size_t N, size_t M, class Item> void list(const char (&open)[N], const char (&close)[M], Item &&item) {
    size_t depth = 0;
    while (accept(open)) {
      depth++;
      if (next(close)) break;
      item();
    }
    if (depth == 0) decline();
    for (size_t k = 0; k < depth; k++) tag(close);
  }

  // The element ended where its bytes end (text after it aside).
  void finish() {
    skipText();
    if (p_ != end_) decline();
  }

  char *p_, *end_;
};
