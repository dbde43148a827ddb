// Rebuilds the abstract syntax tree from the element tree of an AST file.
#pragma once

#include <string>

#include "front/bremast.h"
#include "xml/lxml.h"

// Reads the top-level element of the AST document into the program. Input
// that cannot be read as a program (a required element or text missing, an
// unknown operator or type text, a list element without an item) is reported
// as one line on standard error naming the element, and ends the process
// with status 1.
A_prog xmlprog(XMLNode *element);

// Reads the program of the AST file at path as xmlprog reads the first
// top-level element of its document, without holding the document: one
// check scan of the file, then the program's pos, its main method and each
// class from a tree of its own element. Null (after the loader's message,
// or "File 'PATH' ends early: <NAME> is not closed") when the file cannot
// be read, an end tag does not match or an element is left open; the
// messages and exits of xmlprog otherwise.
A_prog xmlprogfile(const std::string &path);

// The message and exit of a document that has no top-level element at all.
[[noreturn]] void xmlnoprog();
