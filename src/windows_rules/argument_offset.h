// Where the argument text starts in a command line as it was typed (the
// form a Windows program receives): the program's own name is skipped, a
// name that starts with a double quote up to and including the next double
// quote, any other name up to the first byte of value 32 or below, and then
// the bytes of value 1 to 32 that follow it. The rest is the argument text,
// double quotes included.
#pragma once

#include <cstddef>
#include <string_view>

namespace cmdwrap {

// The offset of the argument text in `commandLine` (its size when there is
// none).
std::size_t argumentOffset(std::string_view commandLine);

}  // namespace cmdwrap
