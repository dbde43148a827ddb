// The work of irbuild: the checks and translation of a program read from
// its syntax tree file, then the IR file in the chosen form.
//
// main's function comes first in the file but is translated last (the
// classes first, then main: that order fixes the numbering and which error
// is reported first). So the classes are translated twice: once for their
// checks, each class's functions given back as soon as they are made; then
// main is translated and written, and the numbering is rewound to where the
// classes began, so that translating them again makes the same functions,
// each written as soon as it is made. The whole IR is never held. On
// several threads the classes are read and translated on workers, both
// times (ClassesOnWorkers), with the same numbering and the same first error.
#include "ir/irbuild.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ir/print_irp.h"
#include "semant/semant.h"
#include "semant/xml2ast.h"
#include "support/outfile.h"
#include "support/parallel.h"
#include "support/symbol.h"
#include "support/temp.h"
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
    list_->writeLargeWith([this](const char *data, size_t size) { outputs_.write(f_, data, size); });
    return true;
  }
  // Writes the next function of the list.
  void add(T_funcDecl fd) { list_->add(fd); }
  // Writes the next functions, made into cells apart.
  void add(const IRP_cells &cells) { list_->add(cells); }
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

// Translates class cd with its bodies read again, hands its functions to
// use, then takes the bodies away again.
template <class Use> void translateClass(AST_BodyReader &bodies, A_classDecl cd, Use &&use) {
  bodies.load(cd);
  use(transA_Class(U_stderr(), cd));
  AST_BodyReader::drop(cd);
}

// Translates the classes in order, giving each class's functions to write
// (null: only their checks are wanted) and then back with its bodies.
void translateClasses(A_classDeclList classes, AST_BodyReader &bodies, IrpFile *file) {
  for (A_classDeclList l = classes; l; l = l->tail) {
    if (!l->head) continue;
    U_mark mark = U_markWork();
    translateClass(bodies, l->head, [&](T_funcDeclList funcs) {
      if (file)
        for (T_funcDeclList f = funcs; f; f = f->tail) file->add(f->head);
    });
    U_releaseWork(mark);
  }
}

// The classes on worker threads. A worker translates a class as this
// thread would, with temporaries, labels, pools and locals of its own and
// this thread's symbols and class tables. The classes are translated twice,
// as in order: first for their checks and for how many fresh temporaries
// and labels each takes, in order; main then takes the numbers after all of
// them, and in the second translation each class's numbering starts where
// the classes before it end, so that its functions come out numbered as in
// order, each class's as one piece of text.
class ClassesOnWorkers {
 public:
  ClassesOnWorkers(A_classDeclList classes, AST_BodyReader &bodies, unsigned threads)
      : bodies_(bodies), threads_(threads) {
    for (A_classDeclList l = classes; l; l = l->tail)
      if (l->head) classes_.push_back(l->head);
    starts_.resize(classes_.size());
    transA_ShareWithWorkers();
  }

  // The checks of every class, in order, and the numbers each takes; the
  // numbering then goes on after them.
  void check() {
    int64_t temps = Temp_wideCounter(), labels = Temp_labelCounter();
    auto work = [&](size_t k) {
      Apart apart(symbols_);
      starts_[k] = translate(k, nullptr);
    };
    auto done = [&](size_t k) {
      starts_[k].temps.first = Temp_claimTemps(temps, starts_[k].temps.count);
      starts_[k].labels.first = Temp_claimLabels(labels, starts_[k].labels.count);
    };
    U_inOrder(classes_.size(), threads_, 4 * size_t(threads_), work, done);
    Temp_raiseCounter(temps);
    Temp_raiseLabelCounter(static_cast<int>(labels));
  }

  // Every class's functions, in order, into file.
  void write(IrpFile &file, bool xml) {
    std::vector<IRP_cells> cells(classes_.size());
    auto work = [&](size_t k) {
      Apart apart(symbols_);
      printIRP_set(xml ? 1 : 0);
      Temp_raiseCounter(starts_[k].temps.first);
      Temp_raiseLabelCounter(static_cast<int>(starts_[k].labels.first));
      Numbers took = translate(k, &cells[k]);
      if (took.temps.count != starts_[k].temps.count || took.labels.count != starts_[k].labels.count) {
        fprintf(stderr, "internal error: class %zu takes other numbers the second time\n", k);
        abort();
      }
    };
    auto done = [&](size_t k) {
      file.add(cells[k]);
      std::string().swap(cells[k].text);  // assigning an empty one would keep the room
    };
    // The cells wait for this thread to write them: a window of four per
    // worker keeps the workers busy (with one, they waited for the writer
    // behind each larger class) and the memory to a few dozen classes' text.
    U_inOrder(classes_.size(), threads_, 4 * size_t(threads_), work, done);
  }

 private:
  // How many fresh temporaries and labels a class takes, and from where.
  struct Numbers {
    Temp_run temps, labels;
  };

  // While it lives, this worker translates a class apart from the others.
  class Apart {
   public:
    explicit Apart(S_symbols *symbols) {
      S_findFirstIn(symbols);
      transA_BeginWorker();
    }
    ~Apart() { S_findFirstIn(nullptr); }

   private:
    U_apart apart_;  // made first, gone last
  };

  // Translates class k with its bodies read again, making its functions'
  // cells when asked; the numbers it took.
  Numbers translate(size_t k, IRP_cells *cells) {
    Numbers n;
    int64_t temps = Temp_wideCounter(), labels = Temp_labelCounter();
    translateClass(bodies_, classes_[k], [&](T_funcDeclList funcs) {
      if (cells) *cells = IRP_makeCells(funcs);
    });
    n.temps.count = Temp_wideCounter() - temps;
    n.labels.count = Temp_labelCounter() - labels;
    return n;
  }

  AST_BodyReader &bodies_;
  std::vector<A_classDecl> classes_;
  std::vector<Numbers> starts_;
  S_symbols *symbols_ = S_threadSymbols();
  unsigned threads_;
};

// How many threads the run is worth for a syntax tree file of the given
// size: each worker holds a class or two's records and text while it works,
// and irbuild holds less than its input, so a few MiB of input pay for one.
// A number BREM_THREADS chooses is taken as it is.
unsigned threadsFor(const std::string &astName) {
  if (U_workerCountChosen()) return U_workerCount();
  struct stat st {};
  size_t bytes = stat(astName.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  size_t affordable = std::max<size_t>(1, bytes / (size_t(4) << 20));
  return static_cast<unsigned>(std::min<size_t>(U_workerCount(), affordable));
}

}  // namespace

// The whole run after the command line has been read.
int IRB_run(const std::string &base, bool xml, const std::string *checkSource) {
  std::string astName = base + ".2.ast";
  std::string irpName = base + ".3.irp";

  // The syntax tree is read a part at a time, never the whole document, and
  // of the classes only their declarations are kept.
  unsigned threads = threadsFor(astName);
  AST_BodyReader bodies(threads);
  A_prog prog = bodies.open(astName);
  if (prog == nullptr) return 1;

  Tr_setChecks(checkSource != nullptr, checkSource ? checkSource->c_str() : nullptr);
  transA_Begin(stderr, prog, IRB_slotSize);
  // The classes' checks: on the workers, or here, marking the numbering
  // to translate them again from the same place.
  std::optional<ClassesOnWorkers> onWorkers;
  Tr_numbering classesStart{};
  if (threads > 1) {
    onWorkers.emplace(prog->classDeclList, bodies, threads);
    onWorkers->check();
  } else {
    classesStart = Tr_markNumbering();
    translateClasses(prog->classDeclList, bodies, nullptr);
  }

  U_mark mark = U_markWork();
  T_funcDecl mainFn = transA_MainMethod(stderr, prog->mainMethod);
  // Every check is done: only now is the output file touched.
  IrpFile file(irpName, xml);
  if (!file.open()) return 1;
  file.add(mainFn);
  U_releaseWork(mark);

  if (onWorkers) {
    onWorkers->write(file, xml);
  } else {
    Tr_rewindNumbering(classesStart);
    translateClasses(prog->classDeclList, bodies, &file);
  }
  return file.close() ? 0 : 1;
}
