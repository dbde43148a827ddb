// The program's own operator new and delete. The passes make and drop
// millions of small blocks through the standard containers; blocks of up
// to 256 bytes come from per-thread free lists of sixteen sizes, carved
// from 64 KiB slabs that are never given back but used again, and larger
// ones from the system allocator. Sanitizer builds, and builds with
// BREM_PLAIN_MALLOC defined (for heap profilers), keep the standard ones.
#pragma once

// Whether operator new takes small blocks from the free lists.
bool U_smallBlocks();
