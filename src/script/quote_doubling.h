// Copying a syntax line with every double quote doubled: the inner loop of
// the conversion, which the largest input runs 64 MiB through. The fastest
// way is chosen for the processor the program is built for (by CMake) and,
// where that needs it, the one it runs on.
#pragma once

#include <cstddef>

namespace cmdwrap {

// How many bytes past the end of its copy doubleQuotes may write.
constexpr std::size_t quoteDoublingSlack = 16;

// Copies the bytes from `in` up to the first CR or LF byte, or up to `end`,
// to `out` with every double quote doubled; moves `in` to where it stopped
// and returns the end of the copy. May write up to quoteDoublingSlack bytes
// past it.
char* doubleQuotes(const char*& in, const char* end, char* out);

// The same a word of eight bytes at a time, on any processor.
char* doubleQuotesByWords(const char*& in, const char* end, char* out);

}  // namespace cmdwrap
