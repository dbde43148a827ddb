// The build asks clang-16 (the compiler bremc links with) for the data
// layout and triple of this machine and passes them in as BREM_DATALAYOUT
// and BREM_TRIPLE; see lib/CMakeLists.txt.
#include "dataflow/ssatarget.h"

const char SSATARGET_header[] = "target datalayout = \"" BREM_DATALAYOUT "\"\n"
                                "target triple = \"" BREM_TRIPLE "\"\n";
