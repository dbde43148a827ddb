// How bremc shows an error of the program it compiles: the stages report
// "(line:L col:C) MESSAGE"; bremc turns that into "FILE:L:C: error: MESSAGE",
// the source line and a caret under the column, with a note where the user
// needs more (a syntax error at the end of the input, a line cut because it
// is long), in colour when asked.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "driver/options.h"

// A source position and message found in a stage's report.
struct DRV_positioned {
  long line = 0, col = 0;
  std::string message;
};

// Finds the first line of the form "(line:L col:C) MESSAGE" in text.
std::optional<DRV_positioned> DRV_findPositioned(const std::string &text);

// The position the scanner reaches at the end of source: the line and
// column it would print after reading every byte (a tab is one column, a
// carriage return outside comments none).
std::pair<long, long> DRV_endPosition(const std::string &source);

// The longest source line shown whole under an error; a longer one is cut
// around the column.
constexpr size_t DRV_maxShownLine = 200;

// The whole report of a positioned error in the named file, ending in a
// line feed; coloured with terminal escapes when color is set.
std::string DRV_renderPositioned(const std::string &file, const std::string &source,
                                 const DRV_positioned &p, bool color);

// A "bremc: error: MESSAGE" line, coloured when color is set.
std::string DRV_renderError(const std::string &message, bool color);

// Whether diagnostics are coloured for a setting of -fdiagnostics-color:
// always, never, or (automatic) when standard error is a terminal and the
// environment variable NO_COLOR is not set to a non-empty value.
bool DRV_useColor(DRV_color setting);
