// Rebuilds the abstract syntax tree from the element tree of an AST file.
#pragma once

#include <memory>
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

// The program of an AST file for a reader that needs a class's method
// bodies only while it translates that class.
class AST_BodyReader {
 public:
  // threads: how many threads open may read the classes on.
  explicit AST_BodyReader(unsigned threads = 1);
  ~AST_BodyReader();
  AST_BodyReader(const AST_BodyReader &) = delete;
  AST_BodyReader &operator=(const AST_BodyReader &) = delete;

  // Reads the program at path as xmlprogfile does, with every refusal in
  // the same order, but keeps of each class only its declarations (fields
  // with their initial values, method signatures): the locals and
  // statements of its methods are built, checked and given back class by
  // class. The file stays open for load. Null as xmlprogfile.
  A_prog open(const std::string &path);
  // Gives every method of cd, a class of the program open returned, its
  // locals and statements, read again from the file into the work pool.
  // Threads may load different classes at once.
  void load(A_classDecl cd);
  // Takes cd's locals and statements away again.
  static void drop(A_classDecl cd);

  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
  unsigned threads_;
};

// The message and exit of a document that has no top-level element at all.
[[noreturn]] void xmlnoprog();
