// Parsing a source in parts: the scan for the places to cut it, and the
// parts parsed on workers and joined into one tree.
#include "front/parse_parts.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "front/lexer.h"
#include "parser.tab.h"

namespace {

// The parser stack of a whole parse holds main and every class before the
// one it is in, which a part's stack does not: a part gives up this much
// before the depth where the whole parse would run out, and a part that
// would have too little room is not tried.
constexpr long kStackLimit = 10000;
constexpr long kDepthMargin = 16;
constexpr long kLeastDepth = 1000;

// The records of a tree take about 31 bytes for a byte of source; room for
// more is set aside (see U_keptPools::reserve).
constexpr size_t kTreeBytesPerByte = 40;

// True for the bytes a word (an identifier, a keyword, or digits run into
// it) is made of.
bool isWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One part: the text from one cut to the next chosen one, the cut it
// starts at, and how many classes it is expected to hold.
struct Part {
  std::string_view text;
  PARSE_cut cut;
  size_t classes;
};

// What a part's parse made: main or its classes, and whether it parsed.
struct Parsed {
  bool ok = false;
  A_mainMethod mainMethod = nullptr;
  A_classDeclList classes = nullptr;
};

// Parses one part on this thread.
Parsed parsePart(const Part &part, bool isMain) {
  PARSE_thisPart = PARSE_part{nullptr, nullptr, kStackLimit - kDepthMargin - static_cast<long>(part.cut.classesBefore)};
  LEX_beginPart(part.text, part.cut.line, part.cut.col, isMain ? START_MAIN : START_CLASSES);
  int status = yyparse();
  bool failed = LEX_endPart() || status != 0;
  Parsed parsed;
  if (!failed) parsed = Parsed{true, PARSE_thisPart.mainMethod, PARSE_thisPart.classes};
  PARSE_thisPart = PARSE_part{nullptr, nullptr, kStackLimit};
  return parsed;
}

// The cells of a class list.
size_t lengthOf(A_classDeclList list) {
  size_t n = 0;
  for (; list != nullptr; list = list->tail) n++;
  return n;
}

// The offset of the first byte from i on that may change the mode or the
// depth inside braces (`/`, a brace, or a carriage return, whose column the
// scanner does not count), or n when there is none.
size_t nextStop(const char *s, size_t i, size_t n) {
#ifdef __SSE2__
  const __m128i slash = _mm_set1_epi8('/'), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'),
                cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, open)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, cr)));
    if (int mask = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < n; i++)
    if (s[i] == '/' || s[i] == '{' || s[i] == '}' || s[i] == '\r') return i;
  return n;
}

// How many newlines the bytes from s to end hold.
size_t countNewlines(const char *s, const char *end) {
  size_t count = 0;
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n');
  while (end - s >= 16) {
    // A byte lane counts up to 255 matches before the lanes are summed.
    __m128i lanes = _mm_setzero_si128();
    for (int k = 0; k < 255 && end - s >= 16; k++, s += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, newline));
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; s < end; s++) count += *s == '\n';
  return count;
}

}  // namespace

// Scans text as the scanner does (its comments, and its columns: a tab is
// one, a carriage return outside comments none) for the words `public` at
// the outermost level of braces. Inside braces only the bytes that change
// the mode or the depth are looked at; the lines and columns of the cuts
// are counted afterwards.
std::vector<PARSE_cut> PARSE_findCuts(std::string_view text) {
  std::vector<PARSE_cut> cuts{PARSE_cut{0, 1, 1, 0}};
  std::vector<size_t> returns;  // carriage returns outside comments
  const char *s = text.data();
  size_t n = text.size();
  long depth = 0;
  bool seenMain = false;
  size_t i = 0;
  while (i < n) {
    if (depth != 0) {
      i = nextStop(s, i, n);
      if (i == n) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned char next = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (c == '/' && next == '/') {  // a line comment ends at its newline
      const void *end = std::memchr(s + i + 2, '\n', n - i - 2);
      i = end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - s) + 1 : n;
      continue;
    }
    if (c == '/' && next == '*') {  // a block comment ends after its first */
      i += 2;
      for (;;) {
        const void *star = i < n ? std::memchr(s + i, '*', n - i) : nullptr;
        if (star == nullptr) return cuts;  // the text ends in the comment
        i = static_cast<size_t>(static_cast<const char *>(star) - s) + 1;
        if (i < n && s[i] == '/') break;
      }
      ++i;
      continue;
    }
    if (c == '\r') {
      returns.push_back(i);
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (isWordByte(c)) {
      size_t end = i + 1;
      while (end < n && isWordByte(static_cast<unsigned char>(s[end]))) ++end;
      if (depth == 0 && end - i == 6 && std::memcmp(s + i, "public", 6) == 0) {
        if (seenMain) cuts.push_back(PARSE_cut{i, 0, 0, cuts.size() - 1});
        seenMain = true;
      }
      i = end;
      continue;
    }
    ++i;
  }

  // Every newline counts a line; a column counts the bytes since the last
  // newline, but not the carriage returns outside comments. Each stretch
  // between two cuts is looked at once, so that many cuts on one line cost
  // no more than on many.
  int line = 1;
  size_t counted = 0, lineStart = 0;
  for (size_t k = 1; k < cuts.size(); k++) {
    size_t at = cuts[k].offset;
    line += static_cast<int>(countNewlines(s + counted, s + at));
    if (const void *newline = memrchr(s + counted, '\n', at - counted))
      lineStart = static_cast<size_t>(static_cast<const char *>(newline) - s) + 1;
    counted = at;
    auto returnsBefore = [&](size_t offset) {
      return static_cast<size_t>(std::lower_bound(returns.begin(), returns.end(), offset) - returns.begin());
    };
    cuts[k].line = line;
    cuts[k].col = static_cast<int>(at - lineStart - (returnsBefore(at) - returnsBefore(lineStart))) + 1;
  }
  return cuts;
}

// Cuts text into main and runs of classes, parses them at once, and joins
// their trees when every part parsed and held the classes the scan found.
A_prog PARSE_inParts(std::string_view text, unsigned threads, size_t partBytes, U_keptPools &pools,
                     PARSE_onPart onPart, std::vector<std::string> *texts) {
  std::vector<PARSE_cut> cuts = PARSE_findCuts(text);
  if (cuts.size() < 3) return nullptr;
  if (static_cast<long>(cuts.size()) >= kStackLimit - kDepthMargin - kLeastDepth) return nullptr;

  // main alone, then runs of classes of at least partBytes.
  std::vector<Part> parts;
  auto endOf = [&](size_t cut) { return cut < cuts.size() ? cuts[cut].offset : text.size(); };
  parts.push_back(Part{text.substr(0, cuts[1].offset), cuts[0], 0});
  for (size_t first = 1; first < cuts.size();) {
    size_t last = first + 1;
    while (last < cuts.size() && cuts[last].offset - cuts[first].offset < partBytes) ++last;
    size_t begin = cuts[first].offset;
    parts.push_back(Part{text.substr(begin, endOf(last) - begin), cuts[first], last - first});
    first = last;
  }

  std::vector<Parsed> parsed(parts.size());
  std::vector<std::string> made(onPart != nullptr ? parts.size() : 0);
  pools.reserve(kTreeBytesPerByte * text.size());
  U_inOrder(
      parts.size(), threads, parts.size(),
      [&](size_t i) {
        U_keptPools::In in(pools);
        parsed[i] = parsePart(parts[i], i == 0);
        if (onPart != nullptr && parsed[i].ok) {
          U_Text out;
          onPart(out, parsed[i].mainMethod, parsed[i].classes);
          made[i] = out.take();
        }
      },
      [](size_t) {});

  for (size_t i = 0; i < parts.size(); i++)
    if (!parsed[i].ok || (i > 0 && lengthOf(parsed[i].classes) != parts[i].classes)) return nullptr;
  // Join the runs of classes, the last one first.
  A_classDeclList classes = nullptr;
  for (size_t i = parts.size() - 1; i > 0; i--) {
    A_classDeclList tail = parsed[i].classes;
    while (tail->tail != nullptr) tail = tail->tail;
    tail->tail = classes;
    classes = parsed[i].classes;
  }
  if (texts != nullptr) *texts = std::move(made);
  A_mainMethod mainMethod = parsed[0].mainMethod;
  return A_Prog(A_Pos(mainMethod->pos->line, mainMethod->pos->col), mainMethod, classes);
}
