// The scanner, written by hand after its rule table: among the rules of the
// current mode the longest match wins, and of equally long matches the rule
// listed first (so keywords beat identifiers, `<=` beats `<`, `//` beats `/`).
#include "front/lexer.h"
#include "support/util.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "front/bremast.h"
#include "parser.tab.h"

static_assert(PUBLIC == 258 && GETARRAY == 282 && ADD == 283 && NE == 294 && ID == 295 &&
                  NUM == 296,
              "token codes are part of the scanner's interface");

thread_local int line = 1;
thread_local int pos = 1;

namespace {

// The three scanner modes; the mode persists from one call to the next.
enum class Mode { normal, lineComment, blockComment };

// The whole input, read on the first call, and the scanner's place in it.
// The buffer is managed with the C allocator so that running out of memory
// while reading is reported by the scanner itself (status 2). Each thread
// scans a text of its own: the source, or a part of it (which the scanner
// only points at).
char *buffer = nullptr;
thread_local const char *input = nullptr;
thread_local size_t inputLen = 0;
thread_local size_t at = 0;
thread_local bool loaded = false;
thread_local Mode mode = Mode::normal;
std::string sourceName = "standard input";

// In a part: the start token not yet given, and whether the part failed
// (an illegal byte, or the parser's error).
thread_local bool inPart = false;
thread_local int startToken = 0;
thread_local bool partFailed = false;

// The reserved words in the order of the token table, with their codes.
struct Keyword {
  std::string_view text;
  int code;
};
constexpr Keyword keywords[] = {
    {"public", PUBLIC},     {"int", INT},         {"float", FLOAT},     {"main", MAIN},
    {"extends", EXTENDS},   {"class", CLASS},     {"if", IF},           {"else", ELSE},
    {"while", WHILE},       {"continue", CONTINUE}, {"break", BREAK},   {"return", RETURN},
    {"putnum", PUTNUM},     {"putch", PUTCH},     {"putarray", PUTARRAY}, {"starttime", STARTTIME},
    {"stoptime", STOPTIME}, {"true", TRUE},       {"false", FALSE},     {"length", LENGTH},
    {"this", THIS},         {"new", NEW},         {"getnum", GETNUM},   {"getch", GETCH},
    {"getarray", GETARRAY},
};
// The length of the longest keyword; longer words are identifiers at once.
constexpr size_t longestKeyword() {
  size_t longest = 0;
  for (const Keyword &k : keywords) longest = k.text.size() > longest ? k.text.size() : longest;
  return longest;
}
constexpr size_t kLongestKeyword = longestKeyword();

// The keywords grouped by their first byte, each group in table order, so a
// word is compared only with the keywords that start like it.
constexpr size_t kGroupSize = 4;
struct KeywordIndex {
  const Keyword *group[128][kGroupSize];
  unsigned char count[128];
};
constexpr KeywordIndex makeKeywordIndex() {
  KeywordIndex index{};
  for (const Keyword &k : keywords) {
    unsigned char first = static_cast<unsigned char>(k.text[0]);
    index.group[first][index.count[first]++] = &k;  // a group too small fails to compile
  }
  return index;
}
constexpr KeywordIndex keywordIndex = makeKeywordIndex();

// The code of the keyword word spells, or 0 when it is an identifier.
int keywordCode(std::string_view word) {
  if (word.size() > kLongestKeyword) return 0;
  unsigned char first = static_cast<unsigned char>(word[0]);
  if (first >= 128) return 0;
  for (unsigned i = 0; i < keywordIndex.count[first]; i++)
    if (keywordIndex.group[first][i]->text == word) return keywordIndex.group[first][i]->code;
  return 0;
}

// Makes room for at least need bytes in the input buffer, or ends the process
// with status 2.
void reserveInput(size_t need, size_t &capacity) {
  if (need <= capacity) return;
  size_t grown = capacity < 65536 ? 65536 : capacity;
  while (grown < need) grown *= 2;
  char *bigger = static_cast<char *>(std::realloc(buffer, grown));
  if (!bigger) {
    std::fprintf(stderr, "Ran out of memory while reading source file '%s'\n", sourceName.c_str());
    U_exit(2);
  }
  buffer = bigger;
  capacity = grown;
}

// Reads all of standard input into the buffer; ends the process with status 2
// when reading fails or the text does not fit in memory.
void loadInput() {
  loaded = true;
  size_t capacity = 0;
  inputLen = 0;
  // A regular file is read into room for its whole length at once.
  struct stat st {};
  if (fstat(fileno(stdin), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    reserveInput(static_cast<size_t>(st.st_size) + 65536, capacity);
  for (;;) {
    reserveInput(inputLen + 65536, capacity);
    size_t got = std::fread(buffer + inputLen, 1, capacity - inputLen, stdin);
    inputLen += got;
    if (got == 0) break;
  }
  if (std::ferror(stdin)) {
    std::fprintf(stderr, "Could not read source file '%s'\n", sourceName.c_str());
    U_exit(2);
  }
  input = buffer;
}

// True for the bytes that may start an identifier.
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// True for the decimal digits.
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The byte offset places past the current one, or 0 beyond the end of the
// input (a 0 never extends a match, just as a NUL byte does not).
unsigned char peek(size_t offset) {
  return at + offset < inputLen ? static_cast<unsigned char>(input[at + offset]) : 0;
}

// The names met so far, one lasting copy of each: the tree and everything
// made from it (symbols, the IR's call names) share that copy, so the tree's
// own records can be given back without them. The copies live as long as
// the process, and every thread finds the same one: a thread looks in a
// table of its own first, and only for a name new to it takes the lock of
// the table they share.
using NameTable = std::unordered_map<std::string_view, char *>;
struct SharedNames {
  std::mutex lock;
  NameTable table;
};
SharedNames &sharedNames() {
  static auto *names = new SharedNames();
  return *names;
}
NameTable &namesOfThisThread() {
  static thread_local auto *table = new NameTable();
  return *table;
}

// The lasting copy of len bytes of input starting at start, NUL-terminated.
char *copyText(size_t start, size_t len) {
  if (len >= static_cast<size_t>(INT32_MAX)) U_outOfMemory();
  std::string_view text(input + start, len);
  NameTable &mine = namesOfThisThread();
  auto found = mine.find(text);
  if (found != mine.end()) return found->second;
  SharedNames &shared = sharedNames();
  char *s;
  {
    std::lock_guard<std::mutex> held(shared.lock);
    auto known = shared.table.find(text);
    if (known != shared.table.end()) {
      s = known->second;
    } else {
      s = static_cast<char *>(std::malloc(len + 1));
      if (s == nullptr) U_outOfMemory();
      std::memcpy(s, text.data(), len);
      s[len] = '\0';
      shared.table.emplace(std::string_view(s, len), s);
    }
  }
  mine.emplace(std::string_view(s, len), s);
  return s;
}

// Returns a token of len bytes whose value is its position, and moves past it.
int positionToken(YYSTYPE *value, int code, int len) {
  value->pos = A_Pos(line, pos);
  pos += len;
  at += static_cast<size_t>(len);
  return code;
}

// Length of the numeric literal at the current place (0 when there is none):
// (0|[1-9][0-9]*)(\.[0-9]*)? or \.[0-9]+, matched as long as possible.
size_t numberLength() {
  size_t n = 0;
  if (peek(0) == '.') {
    if (!isDigit(peek(1))) return 0;
    n = 1;
  } else if (peek(0) == '0') {
    n = 1;
    if (peek(1) != '.') return 1;
    n = 2;
  } else if (isDigit(peek(0))) {
    while (isDigit(peek(n))) ++n;
    if (peek(n) != '.') return n;
    ++n;
  } else {
    return 0;
  }
  while (isDigit(peek(n))) ++n;
  return n;
}

// The value of the n-byte numeric literal at text, as strtod reads it and
// rounded once to float. A literal of up to nine digits without a point is
// an exact integer, and converting it to float rounds it the same way.
float numberValue(const char *text, size_t n) {
  if (n <= 9 && std::memchr(text, '.', n) == nullptr) {
    int32_t v = 0;
    for (size_t i = 0; i < n; i++) v = v * 10 + (text[i] - '0');
    return static_cast<float>(v);
  }
  std::string copy(text, n);
  return static_cast<float>(std::strtod(copy.c_str(), nullptr));
}

// Reports a byte that starts no token, at its own column, and stops; in a
// part, ends the part's tokens and notes that it failed.
int illegalInput(unsigned char c) {
  if (inPart) {
    partFailed = true;
    return 0;
  }
  std::fprintf(stdout, "(line:%d col:%d) illegal input \"%c\"\n", line, pos, c);
  U_exit(1);
}

}  // namespace

// Names the source file in the message about a source that cannot be read.
void LEX_setSourceName(const std::string &name) { sourceName = name; }

// Makes the scanner read text instead of standard input, from line 1, column 1, in normal mode.
void LEX_reset(const std::string &text) {
  size_t capacity = 0;
  std::free(buffer);
  buffer = nullptr;
  reserveInput(text.size() + 1, capacity);
  std::memcpy(buffer, text.data(), text.size());
  input = buffer;
  inputLen = text.size();
  LEX_rewind();
}

// Reads all of standard input now, as the first call of yylex would.
std::string_view LEX_load() {
  if (!loaded) loadInput();
  return std::string_view(input, inputLen);
}

// Starts the scan of the whole text again, at line 1, column 1, in normal mode.
void LEX_rewind() {
  at = 0;
  loaded = true;
  mode = Mode::normal;
  line = 1;
  pos = 1;
  inPart = false;
}

// Makes this thread's scanner read one part of a text, from the line and
// column where it starts; its first token is the start token given.
void LEX_beginPart(std::string_view part, int startLine, int startCol, int start) {
  input = part.data();
  inputLen = part.size();
  at = 0;
  loaded = true;
  mode = Mode::normal;
  line = startLine;
  pos = startCol;
  inPart = true;
  startToken = start;
  partFailed = false;
}

// Ends this thread's part; true when its scan or its parse failed.
bool LEX_endPart() {
  inPart = false;
  input = nullptr;
  inputLen = 0;
  return partFailed;
}

// In a part, notes that it failed and returns true (the parser then does
// not report its error); false otherwise.
bool LEX_failPart() {
  if (inPart) partFailed = true;
  return inPart;
}

YYSTYPE yylval;

// The next token code (0 at end of input), its value left in yylval.
int yylex(void) { return yylex(&yylval); }

// The next token code (0 at end of input), its value left in *value; skips layout and comments.
int yylex(YYSTYPE *value) {
  if (!loaded) loadInput();
  if (startToken != 0) {
    int start = startToken;
    startToken = 0;
    return start;
  }
  while (at < inputLen) {
    unsigned char c = static_cast<unsigned char>(input[at]);
    if (mode == Mode::lineComment) {
      if (c == '\n') {
        ++line;
        pos = 1;
        mode = Mode::normal;
      } else {
        ++pos;
      }
      ++at;
      continue;
    }
    if (mode == Mode::blockComment) {
      if (c == '*' && peek(1) == '/') {
        pos += 2;
        at += 2;
        mode = Mode::normal;
      } else {
        if (c == '\n') {
          ++line;
          pos = 1;
        } else {
          ++pos;
        }
        ++at;
      }
      continue;
    }

    // Normal mode: layout and comments first.
    if (c == '/' && (peek(1) == '/' || peek(1) == '*')) {
      mode = peek(1) == '/' ? Mode::lineComment : Mode::blockComment;
      pos += 2;
      at += 2;
      continue;
    }
    if (c == ' ' || c == '\t') {
      // A run of blanks at once; a tab counts as one column.
      size_t start = at;
      do ++at;
      while (at < inputLen && (input[at] == ' ' || input[at] == '\t'));
      pos += static_cast<int>(at - start);
      continue;
    }
    if (c == '\n') {
      ++line;
      pos = 1;
      ++at;
      continue;
    }
    if (c == '\r') {
      ++at;
      continue;
    }

    // Keywords and identifiers: the longest run of identifier bytes; a run that
    // spells a keyword exactly is that keyword.
    if (isLetter(c)) {
      size_t end = at + 1;
      while (end < inputLen && (isLetter(static_cast<unsigned char>(input[end])) ||
                                isDigit(static_cast<unsigned char>(input[end]))))
        ++end;
      size_t n = end - at;
      if (int code = keywordCode(std::string_view(input + at, n)))
        return positionToken(value, code, static_cast<int>(n));
      value->name = A_name{copyText(at, n), line, pos};
      pos += static_cast<int>(n);
      at += n;
      return ID;
    }

    // Numeric literals (a `.` not followed by a digit is member access).
    if (size_t n = numberLength()) {
      float number = numberValue(input + at, n);
      A_pos p = A_Pos(line, pos);
      value->exp = A_NumConst(p, number);
      pos += static_cast<int>(n);
      at += n;
      return NUM;
    }

    unsigned char next = peek(1);
    switch (c) {
      case '+': return positionToken(value, ADD, 1);
      case '-': return positionToken(value, MINUS, 1);
      case '*': return positionToken(value, TIMES, 1);
      case '/': return positionToken(value, DIV, 1);
      case '|':
        if (next == '|') return positionToken(value, OR, 2);
        return illegalInput(c);
      case '&':
        if (next == '&') return positionToken(value, AND, 2);
        return illegalInput(c);
      case '<': return next == '=' ? positionToken(value, LE, 2) : positionToken(value, LT, 1);
      case '>': return next == '=' ? positionToken(value, GE, 2) : positionToken(value, GT, 1);
      case '=': return next == '=' ? positionToken(value, EQ, 2) : positionToken(value, '=', 1);
      case '!': return next == '=' ? positionToken(value, NE, 2) : positionToken(value, '!', 1);
      case '(': case ')': case ',': case '.': case ';': case '[': case ']': case '{': case '}':
        return positionToken(value, c, 1);
      default:
        return illegalInput(c);
    }
  }
  return 0;
}
