// The program's own operator new and delete. The passes make and drop
// millions of small blocks through the standard containers; blocks of up
// to 256 bytes come from per-thread free lists of sixteen sizes, carved
// from 64 KiB slabs that are never given back but used again, and larger
// ones from the system allocator. Sanitizer builds, and builds with
// BREM_PLAIN_MALLOC defined (for heap profilers), keep the standard ones.
#pragma once

// BREM_PLAIN_MALLOC: the pools and free lists of the library step aside for
// the standard allocator. The build option of the same name defines it, and
// so does AddressSanitizer, which must see every block.
#if defined(__SANITIZE_ADDRESS__)
#define BREM_PLAIN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREM_PLAIN_MALLOC 1
#endif
#endif

// Whether operator new takes small blocks from the free lists.
bool U_smallBlocks();
