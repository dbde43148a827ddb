// The work of llvmemit: canonicalisation, instruction selection, the block
// graph and the listings of every function, in the order of the file.
#include "codegen/llvmemit.h"
#include "support/util.h"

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

const char EMIT_xmlHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
const char EMIT_xmlTrailer[] = "</root>\n";

namespace {

// Opens path for appending; a file that cannot be opened ends the run with
// status -1, taking back the files opened before it.
FILE *appendTo(U_Outputs &outputs, const std::string &path) {
  FILE *f = outputs.open(path, U_Outputs::Mode::Append);
  if (f == nullptr) {
    fprintf(stderr, "Error: Cannot open output file '%s'\n", path.c_str());
    U_exit(-1);
  }
  return f;
}

// The text of the label that a block's first statement defines.
const char *blockLabel(T_stmList block) {
  if (block != nullptr && block->head != nullptr && block->head->kind == T_LABEL)
    return Temp_labelstring(block->head->u.LABEL);
  return "";
}

}  // namespace

// Reads the function list of the IR file at path.
T_funcDeclList EMIT_readProgram(const std::string &path) {
  XMLDocument doc{};
  T_funcDeclList funcs = nullptr;
  if (XMLDocument_loadComplete(&doc, path.c_str())) {
    if (doc.unclosed != nullptr) {
      fprintf(stderr, "Error: The VexaIR+ XML file '%s' ends early: <%s> is not closed\n",
              path.c_str(), doc.unclosed->tag);
      U_exit(-1);
    }
    if (doc.root == nullptr) {
      fputs("Error: Invalid VexaIR+ XML file\n", stderr);
      U_exit(-1);
    }
    if (doc.root->children.count == 0) {
      fputs("Error: Nothing in the VexaIR+ XML file\n", stderr);
      U_exit(-1);
    }
    funcs = xmlirpfunclist(XMLNode_child(doc.root, 0));
  }
  if (funcs == nullptr) {
    fputs("Error: No function decl list in the VexaIR+ XML file\n", stderr);
    U_exit(-1);
  }
  return funcs;
}

// Takes one function through code generation, listing each stage.
AS_instrList EMIT_function(T_funcDecl fd, const EMIT_listings *listings) {
  const char *name = fd->name != nullptr ? fd->name : "";
  if (listings) {
    fprintf(listings->xml, "<function name=\"%s\">\n", name);
    fputs("------Original IR Tree------\n", listings->stm);
    printIRP_set(0);
    printIRP_FuncDecl(listings->stm, fd);
    fputs("\n\n", listings->stm);
  }

  T_stmList linear = C_linearize(fd->stm);
  if (listings) {
    fputs("------Linearized IR Tree------\n", listings->stm);
    printStm_StmList(listings->stm, linear, 0);
    fputs("\n\n", listings->stm);
  }

  C_block blocks = C_basicBlocks(linear);
  if (listings) {
    fputs("------Basic Blocks------\n", listings->stm);
    for (C_stmListList b = blocks.stmLists; b != nullptr; b = b->tail) {
      fprintf(listings->stm, "For Label=%s\n", blockLabel(b->head));
      printStm_StmList(listings->stm, b->head, 0);
    }
    fputs("\n\n", listings->stm);
  }

  T_stmList canonical = C_traceSchedule(blocks);
  if (listings) {
    fputs("------Canonical IR Tree------\n", listings->stm);
    printStm_StmList(listings->stm, canonical, 0);
    fputs("\n\n", listings->stm);
  }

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
  if (listings) {
    fprintf(listings->ins, "\n------For function ----- %s\n\n", name);
    fputs("------Basic Block Graph---------\n", listings->ins);
    Show_bg(listings->ins, nodes);
  }

  AS_instrList final = AS_traceSchedule(asBlocks, prolog, epilog, false);
  if (listings) {
    fputs("------~Final traced AS instructions ---------\n", listings->ins);
    AS_printInstrList(listings->ins, final, Temp_name());
    AS_print_xml(listings->xml, final, Temp_name());
    fputs("</function>\n", listings->xml);
  }
  return final;
}

// The whole run for base name base. Every output is checked: a failed write
// ends the run with status -1 and takes back what it appended, so earlier
// runs' sections survive whole.
int EMIT_run(const std::string &base) {
  T_funcDeclList funcs = EMIT_readProgram(base + ".3.irp");

  U_Outputs outputs;
  EMIT_listings out{};
  out.xml = appendTo(outputs, base + ".6.ins");
  out.stm = appendTo(outputs, base + ".4.stm");
  out.ins = appendTo(outputs, base + ".5.ins");
  fputs(EMIT_xmlHeader, out.xml);
  for (T_funcDeclList f = funcs; f != nullptr; f = f->tail) {
    // Each function's records are given back once its listings are written.
    U_mark mark = U_markWork();
    if (f->head != nullptr) EMIT_function(f->head, &out);
    U_releaseWork(mark);
    if (ferror(out.stm) || ferror(out.ins) || ferror(out.xml)) break;  // reported below
  }
  fputs(EMIT_xmlTrailer, out.xml);
  if (!outputs.closeAll()) {
    fprintf(stderr, "Error: Cannot write output file '%s': %s\n", outputs.failedPath().c_str(),
            outputs.reason().c_str());
    return -1;
  }
  outputs.keep();
  return 0;
}
