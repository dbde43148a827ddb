// The instruction XML reader: rebuilds the instruction list of one function
// element.
#pragma once

#include <cstddef>
#include <string>

#include "codegen/assem.h"
#include "xml/lxml.h"

// The instructions of the child elements of function, in document order.
// Malformed input ends the program with one line on stderr and status 255.
AS_instrList insxml2func(XMLNode *function);

// The instructions and name of the function element in bytes[0, len) (a
// NUL after them), read straight from the bytes when the element has the
// shape the instruction writer gives it: the records insxml2func makes of
// its tree, made in the same order, with the texts ended in place. False,
// with nothing made or changed, for any other shape: read its tree then.
bool insbytes2func(char *bytes, size_t len, std::string &name, AS_instrList &out);
