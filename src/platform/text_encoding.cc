/*
 * Judges bytes by utf8::isBeyondAscii alone; whatever it rejects counts as code page 932.
 */
#include "platform/text_encoding.h"

#include "platform/utf8.h"

namespace cmdwrap {

TextEncoding syntaxEncoding(std::string_view text) {
  return utf8::isBeyondAscii(text) ? TextEncoding::utf8 : TextEncoding::cp932;
}

}  // namespace cmdwrap
