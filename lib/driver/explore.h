// The explorer page: one self-contained HTML file that shows a program's
// source beside every stage's output, with each function's flow graphs and
// interference graph drawn by Graphviz when the page is made.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

// A page that cannot be made; the message says why.
struct EXPLORE_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How a page is made.
struct EXPLORE_options {
  // The source's name as the page shows it.
  std::string fileName;
  // The Graphviz program; when empty, "dot" is looked for on the PATH.
  std::string dot;
  // Graphviz processes run at once; 0 picks a number by the machine.
  int jobs = 0;
  // Called between the steps and after each Graphviz process ends (an
  // interrupted caller can throw from it to end the work).
  std::function<void()> poll;
};

// Compiles the source in memory and returns the page. A program with an
// error still gets its page: the diagnostic at its place in the source and
// the output of every stage that ran. Throws EXPLORE_error when Graphviz is
// missing or fails.
std::string EXPLORE_page(const std::string &source, const EXPLORE_options &options);

// The path of the input with suffix in place of a final ".brm" (added when
// it has none): where the page or the graphs go by default.
std::string EXPLORE_besideSource(const std::string &input, const std::string &suffix);

// Text as a JSON string that can stand inside an HTML script element: every
// '<', '>' and '&' written as \u escapes (so no "</script>" or "<!--" can
// appear), control characters escaped, and bytes that are not UTF-8
// replaced by U+FFFD.
std::string EXPLORE_jsonString(const std::string &text);
