// Decoding what a terminal sends for a key or a mouse event, as far as the
// key wait needs it: does it end the wait, is it to be ignored, or are more
// bytes needed to tell.
#pragma once

#include <cstddef>
#include <string_view>

namespace cmdwrap {

struct KeyEvent {
  enum class Kind {
    needMore,    // an incomplete sequence: wait for more bytes
    endsWait,    // a character, a cursor or an editing key
    ignored,     // a function key, a focus report, anything else
    mousePress,  // the left mouse button went down at column, row
  };
  Kind kind = Kind::needMore;
  std::size_t length = 0;  // bytes the event takes
  int column = 0;
  int row = 0;
};

KeyEvent decodeKey(std::string_view bytes);

}  // namespace cmdwrap
