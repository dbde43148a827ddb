#include "support/textout.h"

#include <charconv>
#include <cmath>

namespace {

// The buffer of a U_Text that writes to a stream: the text reaches the
// stream in pieces of this size.
constexpr size_t kStreamBuffer = size_t(1) << 16;
// The first buffer of a U_Text that keeps its text in memory.
constexpr size_t kMemoryBuffer = size_t(1) << 12;

// A stream buffer given back by a U_Text that ended, for the next one on the
// same thread: writers made for every small piece cost no allocation.
thread_local std::unique_ptr<char[]> spareStreamBuffer;

}  // namespace

U_Text::U_Text(FILE *stream) : stream_(stream) {
  if (spareStreamBuffer)
    buffer_ = std::move(spareStreamBuffer);
  else
    buffer_.reset(new char[kStreamBuffer]);
  begin_ = cur_ = buffer_.get();
  end_ = begin_ + kStreamBuffer;
}

U_Text::U_Text() : buffer_(new char[kMemoryBuffer]) {
  begin_ = cur_ = buffer_.get();
  end_ = begin_ + kMemoryBuffer;
}

U_Text::~U_Text() {
  flush();
  if (stream_ != nullptr && !spareStreamBuffer) spareStreamBuffer = std::move(buffer_);
}

// Hands the collected text to the stream in one write.
void U_Text::flush() {
  if (stream_ == nullptr || cur_ == begin_) return;
  fwrite_unlocked(begin_, 1, static_cast<size_t>(cur_ - begin_), stream_);
  cur_ = begin_;
}

// Flushes to the stream; in memory, doubles the buffer until n more bytes fit.
void U_Text::makeRoom(size_t n) {
  if (stream_ != nullptr) {
    flush();
    return;
  }
  size_t used = static_cast<size_t>(cur_ - begin_);
  size_t capacity = static_cast<size_t>(end_ - begin_);
  while (capacity - used < n) capacity *= 2;
  std::unique_ptr<char[]> bigger(new char[capacity]);
  std::memcpy(bigger.get(), begin_, used);
  buffer_ = std::move(bigger);
  begin_ = buffer_.get();
  cur_ = begin_ + used;
  end_ = begin_ + capacity;
}

// A piece larger than the stream buffer goes to the stream directly.
void U_Text::putSlow(const char *s, size_t n) {
  makeRoom(n);
  if (static_cast<size_t>(end_ - cur_) < n) {
    fwrite_unlocked(s, 1, n, stream_);
    return;
  }
  std::memcpy(cur_, s, n);
  cur_ += n;
}

// Appends n blanks, a buffer's worth at a time.
void U_Text::spaces(long n) {
  while (n > 0) {
    if (cur_ == end_) makeRoom(static_cast<size_t>(n));
    size_t room = static_cast<size_t>(end_ - cur_);
    size_t piece = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
    std::memset(cur_, ' ', piece);
    cur_ += piece;
    n -= static_cast<long>(piece);
  }
}

namespace {

// The two-digit spellings of 0 to 99, one after the other.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the n decimal digits of u backwards from end, two at a time.
template <typename Unsigned> void writeDigits(char *end, Unsigned u) {
  while (u >= 100) {
    unsigned r = static_cast<unsigned>(u % 100);
    u /= 100;
    end -= 2;
    end[0] = kDigitPairs[2 * r];
    end[1] = kDigitPairs[2 * r + 1];
  }
  if (u >= 10) {
    end[-1] = kDigitPairs[2 * u + 1];
    end[-2] = kDigitPairs[2 * u];
  } else {
    end[-1] = static_cast<char>('0' + u);
  }
}

}  // namespace

// Appends v in decimal, straight into the buffer: the digits are counted,
// then written from the last one back. Values that fit in 32 bits, as
// positions and most constants do, take the cheaper 32-bit arithmetic.
void U_Text::dec(long long v) {
  static constexpr unsigned long long powers[] = {
      1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
      1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
      100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
      1000000000000000000ull, 10000000000000000000ull};
  if (static_cast<size_t>(end_ - cur_) < 20) makeRoom(20);
  unsigned long long u = static_cast<unsigned long long>(v);
  if (v < 0) {
    *cur_++ = '-';
    u = 0 - u;
  }
  size_t n = 1;
  while (n < 20 && u >= powers[n]) n++;
  cur_ += n;
  if (u <= 0xffffffffull)
    writeDigits(cur_, static_cast<unsigned>(u));
  else
    writeDigits(cur_, u);
}

// Appends v with six decimals. The conversion is exact and rounds the way
// the C library's does; infinities and not-a-number use its spelling too.
void U_Text::fixed6(double v) {
  if (!std::isfinite(v)) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "%f", v);
    put(text, static_cast<size_t>(n));
    return;
  }
  // The largest double has 309 integer digits.
  char digits[330];
  std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 6);
  put(digits, static_cast<size_t>(r.ptr - digits));
}

// The collected text as a string; the buffer starts empty again.
std::string U_Text::take() {
  std::string out(text());
  cur_ = begin_;
  return out;
}
