// Rebuilds VexaIR+ function declarations from the XML form of an IR file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ir/vexairp.h"
#include "xml/lxml.h"

// Reads the function list element (the first top-level element of the file)
// into function declarations. A malformed element is reported as one line on
// standard error and ends the process with status 255; an element without
// children gives the empty list.
T_funcDeclList xmlirpfunclist(XMLNode *element);

// Reads one FuncDecl element into a function declaration, as the list
// reader reads each of its functions.
T_funcDecl xmlirpfuncdecl(XMLNode *element);
// From now on the reader follows the temporaries it names (forgetting any
// it followed before), so that xmlirpLogTypes can tell what their types were.
void xmlirpTrackTemps();
// While log is set (and temporaries are followed), each read of a temporary
// the reader named before appends the temporary and its type before the
// read. A second read of a function restores them in reverse order to leave
// the types as they were.
void xmlirpLogTypes(std::vector<std::pair<Temp_temp, T_type>> *log);

// The temporary of number num and type as a temp element the reader reads
// gives it (followed, when temporaries are followed): for one read
// elsewhere, such as on a worker thread.
Temp_temp xmlirpNameTemp(int32_t num, T_type type);

// Ends the process (status 255) with the list reader's line for a function
// list element with tag listTag that lacks a child with tag child.
[[noreturn]] void xmlirpMissingChild(const char *listTag, const char *child);

// The reader's message for a call of the external routine id with count
// arguments: empty when the routine is known and gets enough of them.
std::string xmlirpExtCallProblem(const char *id, int count);
