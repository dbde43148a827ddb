// UTF-8 sequences in text that may hold any byte.
#pragma once

#include <cstddef>
#include <string>

// The length of the UTF-8 sequence that starts at text[i], or 0 when the
// bytes there are not one (a stray continuation byte, a cut sequence, an
// overlong two-byte form).
size_t U_utf8Length(const std::string &text, size_t i);
