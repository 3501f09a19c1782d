// What a text's bytes are. Where the program made the bytes itself (the
// clipboard's text, converted in by the platform) it knows, and says so with
// this value all the way to the edge that converts them; only a syntax file's
// bytes have to be judged, by syntaxEncoding alone.
#pragma once

#include <string_view>

namespace cmdwrap {

enum class TextEncoding { cp932, utf8 };

// How the bytes of a syntax file are read when its script leaves the program
// as text (the clipboard): a pure function of the bytes.
TextEncoding syntaxEncoding(std::string_view text);

}  // namespace cmdwrap
