// The IR as llvmemit reads it. irbuild writes B.3.irp and llvmemit reads it
// back in a process of its own: float constants come back from six
// decimals, every temporary is made anew by number with the type written at
// its use, the counters start afresh, and so on. bremc passes the functions
// in memory, and first puts them into the form and the state the reader
// would give.
#pragma once

#include <vector>

#include "ir/vexairp.h"
#include "support/parallel.h"

// The function list EMIT_readProgram reads from the XML form of B.3.irp
// that irbuild writes of funcs (printIRP_set(1), printIRP_FuncDeclList),
// changing funcs in place where it can. Takes what the writer would write,
// then starts temporaries and labels afresh (Temp_resetAll) and leaves them
// exactly as reading that file in a fresh process leaves them: the same
// records by number with the same types, the same counters. Where the
// reader would refuse the file, this ends the run the same way (message,
// stream, status, through U_exit).
T_funcDeclList IRP_handOff(T_funcDeclList funcs);

// What IRP_handOffEach made: the functions in order, and the pools that
// hold the nodes the hand-off made, given back with it.
struct IRP_handedOff {
  std::vector<T_funcDecl> functions;
  U_keptPools pools;
};

// IRP_handOff with each function handed off on a worker, for the lists
// translation makes, in which no node is in two functions. The functions
// come out as IRP_handOff leaves them, with the same refusals, and the
// counters as it leaves them; only the records of the temporaries and
// labels are each function's own. A list with a function in two places,
// or a run on one thread, is handed off by IRP_handOff.
void IRP_handOffEach(T_funcDeclList funcs, IRP_handedOff &out);
