// The instruction XML reader: rebuilds the instruction list of one function
// element.
#pragma once

#include "codegen/assem.h"
#include "xml/lxml.h"

// The instructions of the child elements of function, in document order.
// Malformed input ends the program with one line on stderr and status 255.
AS_instrList insxml2func(XMLNode *function);
