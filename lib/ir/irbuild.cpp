// The work of irbuild: the checks and translation of a program read from
// its syntax tree file, then the IR file in the chosen form.
//
// main's function comes first in the file but is translated last (the
// classes first, then main: that order fixes the numbering and which error
// is reported first). So the classes are translated twice: once for their
// checks, each class's functions given back as soon as they are made; then
// main is translated and written, and the numbering is rewound to where the
// classes began, so that translating them again makes the same functions,
// each written as soon as it is made. The whole IR is never held.
#include "ir/irbuild.h"

#include <cstdio>
#include <memory>
#include <string>

#include "ir/print_irp.h"
#include "semant/semant.h"
#include "semant/xml2ast.h"
#include "support/outfile.h"
#include "support/util.h"

namespace {

// The IR file of one run, written a function at a time.
class IrpFile {
 public:
  IrpFile(const std::string &path, bool xml) : path_(path), xml_(xml) {}

  // Opens the file and writes its header; false after the message when it
  // cannot be opened.
  bool open() {
    f_ = outputs_.open(path_, U_Outputs::Mode::Truncate);
    if (!f_) {
      fprintf(stderr, "Could not open file '%s'\n", path_.c_str());
      return false;
    }
    if (xml_) fputs("<?xml version=\"1.0\"?>\n", f_);
    printIRP_set(xml_ ? 1 : 0);
    list_ = std::make_unique<IRP_FuncListWriter>(f_);
    return true;
  }
  // Writes the next function of the list.
  void add(T_funcDecl fd) { list_->add(fd); }
  // Ends the list and closes the file; on failure reports it, removes the
  // file and returns false.
  bool close() {
    list_->finish();
    list_.reset();
    if (!outputs_.close(f_)) {
      fprintf(stderr, "Could not write file '%s': %s\n", outputs_.failedPath().c_str(),
              outputs_.reason().c_str());
      return false;  // the half-written file goes with outputs_
    }
    outputs_.keep();
    return true;
  }

 private:
  std::string path_;
  bool xml_;
  U_Outputs outputs_;
  FILE *f_ = nullptr;
  std::unique_ptr<IRP_FuncListWriter> list_;
};

// Translates the classes in order, giving each class's functions to write
// (null: only their checks are wanted) and then back with its bodies, which
// are read again for it.
void translateClasses(A_classDeclList classes, AST_BodyReader &bodies, IrpFile *file) {
  for (A_classDeclList l = classes; l; l = l->tail) {
    if (!l->head) continue;
    U_mark mark = U_markWork();
    bodies.load(l->head);
    T_funcDeclList funcs = transA_Class(stderr, l->head);
    if (file)
      for (T_funcDeclList f = funcs; f; f = f->tail) file->add(f->head);
    AST_BodyReader::drop(l->head);
    U_releaseWork(mark);
  }
}

}  // namespace

// The whole run after the command line has been read.
int IRB_run(const std::string &base, bool xml, const std::string *checkSource) {
  std::string astName = base + ".2.ast";
  std::string irpName = base + ".3.irp";

  // The syntax tree is read a part at a time, never the whole document, and
  // of the classes only their declarations are kept.
  AST_BodyReader bodies;
  A_prog prog = bodies.open(astName);
  if (prog == nullptr) return 1;

  Tr_setChecks(checkSource != nullptr, checkSource ? checkSource->c_str() : nullptr);
  transA_Begin(stderr, prog, IRB_slotSize);
  Tr_numbering classesStart = Tr_markNumbering();
  translateClasses(prog->classDeclList, bodies, nullptr);

  U_mark mark = U_markWork();
  T_funcDecl mainFn = transA_MainMethod(stderr, prog->mainMethod);
  // Every check is done: only now is the output file touched.
  IrpFile file(irpName, xml);
  if (!file.open()) return 1;
  file.add(mainFn);
  U_releaseWork(mark);

  Tr_rewindNumbering(classesStart);
  translateClasses(prog->classDeclList, bodies, &file);
  return file.close() ? 0 : 1;
}
