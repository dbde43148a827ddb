// Positioned errors as bremc shows them.
#include "driver/diagnostics.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Terminal escapes of the coloured report.
const char *const kBold = "\033[1m";
const char *const kRed = "\033[1;31m";
const char *const kCyan = "\033[1;36m";
const char *const kGreen = "\033[1;32m";
const char *const kReset = "\033[0m";

// text wrapped in the escape code when color is set.
std::string paint(const std::string &text, const char *code, bool color) {
  return color ? code + text + kReset : text;
}

// The scanner's walk to the end of the source: the final position, and
// whether the last byte that moved it belongs to a token (so an error
// reported there may be at that token rather than at the end).
struct EndWalk {
  long line = 1, col = 1;
  bool endsInToken = false;
};

// Walks the source as the scanner counts lines and columns.
EndWalk walkToEnd(const std::string &s) {
  enum { normal, lineComment, blockComment } mode = normal;
  EndWalk w;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (mode == normal) {
      if (c == '/' && (next == '/' || next == '*')) {
        mode = next == '/' ? lineComment : blockComment;
        w.col += 2;
        i++;
        w.endsInToken = false;
      } else if (c == '\n') {
        w.line++;
        w.col = 1;
        w.endsInToken = false;
      } else if (c == '\r') {
        // no column, and no change to what came last
      } else {
        w.col++;
        w.endsInToken = c != ' ' && c != '\t';
      }
    } else if (c == '\n') {
      w.line++;
      w.col = 1;
      if (mode == lineComment) mode = normal;
    } else if (mode == blockComment && c == '*' && next == '/') {
      w.col += 2;
      i++;
      mode = normal;
    } else {
      w.col++;
    }
  }
  return w;
}

// The text of line number n of source (from 1), without its line end, or
// nothing when the source has no such line.
std::optional<std::string> sourceLine(const std::string &source, long n) {
  if (n < 1) return std::nullopt;
  size_t start = 0;
  for (long k = 1; k < n; k++) {
    start = source.find('\n', start);
    if (start == std::string::npos) return std::nullopt;
    start++;
  }
  if (start >= source.size()) return std::nullopt;  // past the last line
  size_t end = source.find('\n', start);
  std::string text = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

// Finds the first line of the form "(line:L col:C) MESSAGE" in text.
std::optional<DRV_positioned> DRV_findPositioned(const std::string &text) {
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    long line = 0, col = 0;
    int used = 0;
    if (sscanf(l.c_str(), "(line:%ld col:%ld)%n", &line, &col, &used) == 2 && used > 0) {
      std::string message = l.substr(static_cast<size_t>(used));
      if (!message.empty() && message[0] == ' ') message.erase(0, 1);
      return DRV_positioned{line, col, message};
    }
  }
  return std::nullopt;
}

// The position the scanner reaches at the end of source.
std::pair<long, long> DRV_endPosition(const std::string &source) {
  EndWalk w = walkToEnd(source);
  return {w.line, w.col};
}

// The whole report of a positioned error: the error line, the source line
// with a caret (cut around the column when the line is long), and notes.
std::string DRV_renderPositioned(const std::string &file, const std::string &source,
                                 const DRV_positioned &p, bool color) {
  const std::string where = file + ":" + std::to_string(p.line) + ":" + std::to_string(p.col) + ":";
  std::string out = paint(where, kBold, color) + " " + paint("error:", kRed, color) + " " + p.message + "\n";
  std::string notes;
  auto note = [&](const std::string &text) {
    notes += paint(where, kBold, color) + " " + paint("note:", kCyan, color) + " " + text + "\n";
  };

  EndWalk end = walkToEnd(source);
  if (p.message == "syntax error" && p.line == end.line && p.col == end.col && !end.endsInToken)
    note("the input ends here, before the program is complete");

  std::optional<std::string> text = sourceLine(source, p.line);
  if (text) {
    size_t caretAt = p.col >= 1 ? static_cast<size_t>(p.col - 1) : 0;  // byte index in the line
    size_t from = 0, to = text->size();
    if (text->size() > DRV_maxShownLine) {
      size_t around = std::min(caretAt, text->size());
      from = around > DRV_maxShownLine / 2 ? around - DRV_maxShownLine / 2 : 0;
      to = std::min(text->size(), from + DRV_maxShownLine);
      if (to - from < DRV_maxShownLine) from = to - DRV_maxShownLine;
      note("line " + std::to_string(p.line) + " is " + std::to_string(text->size()) +
           " columns long; columns " + std::to_string(from + 1) + " to " + std::to_string(to) +
           " are shown");
    }
    const std::string before = from > 0 ? "..." : "";
    out += before + text->substr(from, to - from) + (to < text->size() ? "..." : "") + "\n";
    if (p.col >= 1) {
      std::string caret(before.size(), ' ');
      for (size_t i = from; i < caretAt; i++) caret += (i < text->size() && (*text)[i] == '\t') ? '\t' : ' ';
      out += caret + paint("^", kGreen, color) + "\n";
    }
  }
  return out + notes;
}

// A "bremc: error: MESSAGE" line.
std::string DRV_renderError(const std::string &message, bool color) {
  return paint("bremc:", kBold, color) + " " + paint("error:", kRed, color) + " " + message + "\n";
}

// Whether diagnostics are coloured for a setting of -fdiagnostics-color.
bool DRV_useColor(DRV_color setting) {
  if (setting == DRV_color::always) return true;
  if (setting == DRV_color::never) return false;
  const char *noColor = getenv("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') return false;
  return isatty(2) == 1;
}
