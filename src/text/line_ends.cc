/*
 * Copies the stretches between line ends whole and rewrites just the line ends, in one pass.
 */
#include "text/line_ends.h"

#include <algorithm>

namespace cmdwrap::line_ends {

std::string toCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  std::size_t at = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', at)) {
    out.append(text, at, lf - at);
    // An LF at offset 0 has no byte before it to look at, so that case is tested first.
    if (lf == 0 || text[lf - 1] != '\r') out += '\r';
    out += '\n';
    at = lf + 1;
  }
  out.append(text, at);
  return out;
}

std::string toLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t crlf = text.find("\r\n"); crlf != std::string_view::npos;
       crlf = text.find("\r\n", at)) {
    out.append(text, at, crlf - at);
    out += '\n';
    // Steps over both bytes. In CR CR LF the first CR was already copied, so the result is CR LF.
    at = crlf + 2;
  }
  out.append(text, at);
  return out;
}

}  // namespace cmdwrap::line_ends
