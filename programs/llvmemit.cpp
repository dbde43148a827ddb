// llvmemit B: reads the VexaIR+ program B.3.irp and, for each function,
// canonicalises it, selects LLVM IR instructions, prunes its block graph and
// appends the listings of every stage to B.4.stm and B.5.ins and the final
// instructions as XML to B.6.ins.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "codegen/assemblock.h"
#include "codegen/bg.h"
#include "codegen/canon.h"
#include "codegen/llvmgen.h"
#include "codegen/print_ins.h"
#include "codegen/print_stm.h"
#include "ir/print_irp.h"
#include "ir/xml2irp.h"
#include "support/outfile.h"
#include "support/util.h"
#include "xml/lxml.h"

namespace {

// The three output streams, each appending to its file.
struct Streams {
  FILE *stm, *ins, *xml;
};

// Opens path for appending; a file that cannot be opened ends the run with
// status -1, taking back the files opened before it.
FILE *appendTo(U_Outputs &outputs, const std::string &path) {
  FILE *f = outputs.open(path, U_Outputs::Mode::Append);
  if (f == nullptr) {
    fprintf(stderr, "Error: Cannot open output file '%s'\n", path.c_str());
    exit(-1);
  }
  return f;
}

// Reads the function list of the IR file; ends the program with status -1
// (after a message) when the file holds none.
T_funcDeclList readInput(const std::string &path) {
  XMLDocument doc{};
  T_funcDeclList funcs = nullptr;
  if (XMLDocument_load(&doc, path.c_str())) {
    if (doc.unclosed != nullptr) {
      fprintf(stderr, "Error: The VexaIR+ XML file '%s' ends early: <%s> is not closed\n",
              path.c_str(), doc.unclosed->tag);
      exit(-1);
    }
    if (doc.root == nullptr) {
      fputs("Error: Invalid VexaIR+ XML file\n", stderr);
      exit(-1);
    }
    if (doc.root->children.count == 0) {
      fputs("Error: Nothing in the VexaIR+ XML file\n", stderr);
      exit(-1);
    }
    funcs = xmlirpfunclist(XMLNode_child(doc.root, 0));
  }
  if (funcs == nullptr) {
    fputs("Error: No function decl list in the VexaIR+ XML file\n", stderr);
    exit(-1);
  }
  return funcs;
}

// The text of the label that a block's first statement defines.
const char *blockLabel(T_stmList block) {
  if (block != nullptr && block->head != nullptr && block->head->kind == T_LABEL)
    return Temp_labelstring(block->head->u.LABEL);
  return "";
}

// Processes one function completely: its sections of all three files.
void emitFunction(const Streams &out, T_funcDecl fd) {
  const char *name = fd->name != nullptr ? fd->name : "";

  fprintf(out.xml, "<function name=\"%s\">\n", name);

  fputs("------Original IR Tree------\n", out.stm);
  printIRP_set(0);
  printIRP_FuncDecl(out.stm, fd);
  fputs("\n\n", out.stm);

  T_stmList linear = C_linearize(fd->stm);
  fputs("------Linearized IR Tree------\n", out.stm);
  printStm_StmList(out.stm, linear, 0);
  fputs("\n\n", out.stm);

  C_block blocks = C_basicBlocks(linear);
  fputs("------Basic Blocks------\n", out.stm);
  for (C_stmListList b = blocks.stmLists; b != nullptr; b = b->tail) {
    fprintf(out.stm, "For Label=%s\n", blockLabel(b->head));
    printStm_StmList(out.stm, b->head, 0);
  }
  fputs("\n\n", out.stm);

  T_stmList canonical = C_traceSchedule(blocks);
  fputs("------Canonical IR Tree------\n", out.stm);
  printStm_StmList(out.stm, canonical, 0);
  fputs("\n\n", out.stm);

  C_block selectBlocks = C_basicBlocks(canonical);
  AS_instrList prolog = llvmprolog(fd->name, fd->args, fd->ret_type);
  AS_blockList asBlocks = nullptr;
  AS_blockList lastBlock = nullptr;  // appending at the last cell keeps this linear
  for (C_stmListList b = selectBlocks.stmLists; b != nullptr; b = b->tail) {
    AS_blockList cell = AS_BlockList(AS_Block(llvmbody(b->head)), nullptr);
    if (lastBlock == nullptr) asBlocks = cell;
    else AS_BlockSplice(lastBlock, cell);
    lastBlock = cell;
  }
  AS_instrList epilog = llvmepilog(selectBlocks.label);
  G_nodeList nodes = Create_bg(asBlocks);

  fprintf(out.ins, "\n------For function ----- %s\n\n", name);
  fputs("------Basic Block Graph---------\n", out.ins);
  Show_bg(out.ins, nodes);
  AS_instrList final = AS_traceSchedule(asBlocks, prolog, epilog, false);
  fputs("------~Final traced AS instructions ---------\n", out.ins);
  AS_printInstrList(out.ins, final, Temp_name());

  AS_print_xml(out.xml, final, Temp_name());
  fputs("</function>\n", out.xml);
}

// The whole run for base name base; returns the exit status. Every output
// is checked: a failed write ends the run with status -1 and takes back what
// it appended, so earlier runs' sections survive whole.
int run(const std::string &base) {
  T_funcDeclList funcs = readInput(base + ".3.irp");

  U_Outputs outputs;
  Streams out{};
  out.xml = appendTo(outputs, base + ".6.ins");
  out.stm = appendTo(outputs, base + ".4.stm");
  out.ins = appendTo(outputs, base + ".5.ins");
  fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n", out.xml);
  for (T_funcDeclList f = funcs; f != nullptr; f = f->tail) {
    if (f->head != nullptr) emitFunction(out, f->head);
    if (ferror(out.stm) || ferror(out.ins) || ferror(out.xml)) break;  // reported below
  }
  fputs("</root>\n", out.xml);
  if (!outputs.closeAll()) {
    fprintf(stderr, "Error: Cannot write output file '%s': %s\n", outputs.failedPath().c_str(),
            outputs.reason().c_str());
    return -1;
  }
  outputs.keep();
  return 0;
}

}  // namespace

// Checks for the single base-name argument, then runs the work on a large stack.
int main(int argc, char **argv) {
  if (argc != 2) {
    printf("Usage: %s XMLIRPfilename\n", argv[0]);
    return 1;
  }
  std::string base = argv[1];
  return U_runWithLargeStack([&base] { return run(base); });
}
