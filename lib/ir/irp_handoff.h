// The IR as llvmemit reads it. irbuild writes B.3.irp and llvmemit reads it
// back in a process of its own: float constants come back from six
// decimals, every temporary is made anew by number with the type written at
// its use, the counters start afresh, and so on. bremc passes the functions
// in memory, and first puts them into the form and the state the reader
// would give.
#pragma once

#include "ir/vexairp.h"

// The function list EMIT_readProgram reads from the XML form of B.3.irp
// that irbuild writes of funcs (printIRP_set(1), printIRP_FuncDeclList),
// changing funcs in place where it can. Takes what the writer would write,
// then starts temporaries and labels afresh (Temp_resetAll) and leaves them
// exactly as reading that file in a fresh process leaves them: the same
// records by number with the same types, the same counters. Where the
// reader would refuse the file, this ends the run the same way (message,
// stream, status, through U_exit).
T_funcDeclList IRP_handOff(T_funcDeclList funcs);
