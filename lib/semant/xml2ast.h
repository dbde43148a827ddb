// Rebuilds the abstract syntax tree from the element tree of an AST file.
#pragma once

#include "front/bremast.h"
#include "xml/lxml.h"

// Reads the top-level element of the AST document into the program. Input
// that cannot be read as a program (a required element or text missing, an
// unknown operator or type text, a list element without an item) is reported
// as one line on standard error naming the element, and ends the process
// with status 1.
A_prog xmlprog(XMLNode *element);

// The message and exit of a document that has no top-level element at all.
[[noreturn]] void xmlnoprog();
