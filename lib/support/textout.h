// Text output collected in a large buffer: the writers append fixed pieces,
// names, decimal numbers and runs of blanks without going through the stdio
// formatter, and the text reaches its stream in large pieces. A U_Text made
// without a stream keeps all its text in memory instead.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class U_Text {
 public:
  // Collects text for stream; it is handed over whenever the buffer fills,
  // at flush() and when the U_Text ends.
  explicit U_Text(FILE *stream);
  // Collects text in memory; text() and take() give it back.
  U_Text();
  ~U_Text();
  U_Text(const U_Text &) = delete;
  U_Text &operator=(const U_Text &) = delete;

  // Appends n bytes.
  void put(const char *s, size_t n) {
    if (static_cast<size_t>(end_ - cur_) < n) return putSlow(s, n);
    std::memcpy(cur_, s, n);
    cur_ += n;
  }
  // Appends a string literal; its length is known when it is compiled.
  template <size_t N> void lit(const char (&s)[N]) { put(s, N - 1); }
  // Appends a NUL-terminated string; a null pointer appends nothing.
  void str(const char *s) {
    if (s != nullptr) put(s, std::strlen(s));
  }
  // Appends one byte.
  void ch(char c) {
    if (cur_ == end_) makeRoom(1);
    *cur_++ = c;
  }
  // Appends n blanks (nothing when n <= 0).
  void spaces(long n);
  // Appends v in decimal, as "%d" and "%ld" write it.
  void dec(long long v);
  // Appends v with six decimals, as "%f" writes it.
  void fixed6(double v);

  // Hands the collected text to the stream (nothing in memory mode).
  void flush();
  // The text collected so far (memory mode).
  std::string_view text() const { return std::string_view(begin_, static_cast<size_t>(cur_ - begin_)); }
  // The text collected so far as a string; the U_Text starts empty again.
  std::string take();
  // Forgets the text collected so far and keeps the memory for the next.
  void clear() { cur_ = begin_; }

 private:
  // Makes room for at least n more bytes: flushes to the stream, or grows.
  void makeRoom(size_t n);
  // Appends n bytes that do not fit in the room left.
  void putSlow(const char *s, size_t n);

  FILE *stream_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  char *begin_ = nullptr, *cur_ = nullptr, *end_ = nullptr;
};
