#include "platform/win32/text.h"

#include <windows.h>

#include <cstdio>

#include "platform/cp932.h"

namespace cmdwrap::win32 {

std::optional<std::wstring> cp932ToWide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length =
      ::MultiByteToWideChar(codePage932, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (::MultiByteToWideChar(codePage932, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                            length) != length) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::string> wideCharToCp932(std::wstring_view character) {
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int length = ::WideCharToMultiByte(codePage932, WC_NO_BEST_FIT_CHARS, character.data(),
                                           static_cast<int>(character.size()), bytes, sizeof bytes,
                                           nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string converted(bytes, static_cast<std::size_t>(length));
  // Only a character that comes back unchanged is the same character.
  const auto back = cp932ToWide(converted);
  if (!back || *back != character) return std::nullopt;
  return converted;
}

std::size_t wideCharLength(std::wstring_view text, std::size_t at) {
  const wchar_t unit = text[at];
  if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
      text[at + 1] <= 0xDFFF) {
    return 2;
  }
  return 1;
}

std::string wideToCp932Lossy(std::wstring_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = wideCharLength(text, at);
    const auto converted = wideCharToCp932(text.substr(at, length));
    out += converted ? *converted : std::string("?");
    at += length;
  }
  return out;
}

std::wstring cp932ToWideForDisplay(std::string_view text) {
  std::wstring out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = cp932::charLength(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto converted = cp932ToWide(text.substr(at, length));
    if (byte < 0x20 || byte == 0x7F || !converted || converted->empty()) {
      out.append(length, L'?');
    } else {
      out += *converted;
    }
    at += length;
  }
  return out;
}

std::string wideToCodePage(std::wstring_view text, unsigned codePage) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // No best fit: a character the code page lacks is "?", never a look-alike
  // (a full-width letter its ASCII one). Some code pages (UTF-8 among them)
  // take neither that flag nor a default character; they hold every
  // character or have no best fit to give.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* question = "?";
  int length =
      ::WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, question, nullptr);
  if (length <= 0) {
    flags = 0;
    question = nullptr;
    length = ::WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  }
  if (length <= 0) return std::string(text.size(), '?');
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, flags, text.data(), size, out.data(), length, question, nullptr);
  return out;
}

std::string describeChar(std::wstring_view character) {
  unsigned long code = character.empty() ? 0 : static_cast<unsigned long>(character[0]);
  if (character.size() == 2) {
    code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned long>(character[1]) - 0xDC00);
  }
  char number[16];
  std::snprintf(number, sizeof number, "U+%04lX", code);
  return std::string("the character ") + number;
}

namespace {

// The system's text for `error` in `language` (0: the user's own), one
// line without its final period; empty when the system has none.
std::wstring formatMessage(unsigned long error, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  for (wchar_t& c : message) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  return message;
}

// Whether every character of `text` has its own code page 932 character.
bool cp932Holds(std::wstring_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = wideCharLength(text, at);
    if (!wideCharToCp932(text.substr(at, length))) return false;
    at += length;
  }
  return true;
}

}  // namespace

std::string systemMessage(unsigned long error) {
  std::wstring message = formatMessage(error, 0);
  // A message in a language code page 932 cannot write (the accented
  // letters of German or French) is taken in English instead, so that no
  // letter of it becomes "?".
  if (!cp932Holds(message)) {
    const std::wstring english = formatMessage(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (!english.empty() && cp932Holds(english)) message = english;
  }
  if (message.empty()) return "error " + std::to_string(error);
  return wideToCp932Lossy(message);
}

}  // namespace cmdwrap::win32
