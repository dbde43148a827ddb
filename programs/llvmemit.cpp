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
#include "support/util.h"
#include "xml/lxml.h"

namespace {

// The file names formed from the base name.
struct Files {
  std::string irp, stm, ins, xml;
};

// Points the standard output stream at path, appending to what is there; the
// file it pointed at before is closed.
void appendTo(const std::string &path) {
  fflush(stdout);
  if (freopen(path.c_str(), "a", stdout) == nullptr) {
    fprintf(stderr, "Error: Cannot open output file '%s'\n", path.c_str());
    exit(-1);
  }
}

// Reads the function list of the IR file; ends the program with status -1
// (after a message) when the file holds none.
T_funcDeclList readInput(const std::string &path) {
  XMLDocument doc{};
  T_funcDeclList funcs = nullptr;
  if (XMLDocument_load(&doc, path.c_str())) {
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
void emitFunction(const Files &files, T_funcDecl fd) {
  const char *name = fd->name != nullptr ? fd->name : "";

  appendTo(files.xml);
  printf("<function name=\"%s\">\n", name);

  appendTo(files.stm);
  fputs("------Original IR Tree------\n", stdout);
  printIRP_set(0);
  printIRP_FuncDecl(stdout, fd);
  fputs("\n\n", stdout);

  T_stmList linear = C_linearize(fd->stm);
  appendTo(files.stm);
  fputs("------Linearized IR Tree------\n", stdout);
  printStm_StmList(stdout, linear, 0);
  fputs("\n\n", stdout);

  C_block blocks = C_basicBlocks(linear);
  appendTo(files.stm);
  fputs("------Basic Blocks------\n", stdout);
  for (C_stmListList b = blocks.stmLists; b != nullptr; b = b->tail) {
    printf("For Label=%s\n", blockLabel(b->head));
    printStm_StmList(stdout, b->head, 0);
  }
  fputs("\n\n", stdout);

  T_stmList canonical = C_traceSchedule(blocks);
  appendTo(files.stm);
  fputs("------Canonical IR Tree------\n", stdout);
  printStm_StmList(stdout, canonical, 0);
  fputs("\n\n", stdout);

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

  appendTo(files.ins);
  printf("\n------For function ----- %s\n\n", name);
  fputs("------Basic Block Graph---------\n", stdout);
  Show_bg(stdout, nodes);
  AS_instrList final = AS_traceSchedule(asBlocks, prolog, epilog, false);
  fputs("------~Final traced AS instructions ---------\n", stdout);
  AS_printInstrList(stdout, final, Temp_name());

  appendTo(files.xml);
  AS_print_xml(stdout, final, Temp_name());
  fputs("</function>\n", stdout);
}

// The whole run for base name base; returns the exit status.
int run(const std::string &base) {
  Files files{base + ".3.irp", base + ".4.stm", base + ".5.ins", base + ".6.ins"};
  T_funcDeclList funcs = readInput(files.irp);

  appendTo(files.xml);
  fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n", stdout);
  for (T_funcDeclList f = funcs; f != nullptr; f = f->tail) {
    if (f->head != nullptr) emitFunction(files, f->head);
  }
  appendTo(files.xml);
  fputs("</root>\n", stdout);
  fflush(stdout);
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
