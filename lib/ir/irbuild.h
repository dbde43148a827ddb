// The work of irbuild: reading the syntax tree of a program, checking and
// translating it, and writing its VexaIR+ functions. bremc calls the same
// steps in memory.
#pragma once

#include <string>

// The size in bytes of one object slot and array element.
constexpr int IRB_slotSize = 8;

// The whole irbuild run for base name base, writing the XML form when xml
// is set and the parenthesised form otherwise; returns the exit status.
// With checkSource set, the translation has run-time checks whose messages
// name the program checkSource.
int IRB_run(const std::string &base, bool xml, const std::string *checkSource = nullptr);
