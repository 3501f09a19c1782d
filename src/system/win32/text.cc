#include "system/win32/text.h"

#include <windows.h>

#include <cstdio>

#include "text/cp932.h"
#include "text/cp932_unicode.h"

namespace cmdwrap::win32 {

namespace {

void appendWide(std::wstring& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<wchar_t>(code);
  } else {
    out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
}

}  // namespace

std::optional<std::wstring> cp932ToWide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = cp932::charLength(text, at);
    const auto code = cp932::toUnicode(text.substr(at, length));
    if (!code) return std::nullopt;
    appendWide(wide, *code);
    at += length;
  }
  return wide;
}

char32_t codePointOf(std::wstring_view character) {
  const auto unit = static_cast<char32_t>(character[0]);
  if (character.size() == 2) {
    return 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(character[1]) - 0xDC00);
  }
  return unit;
}

std::optional<std::string> wideCharToCp932(std::wstring_view character) {
  std::string converted;
  if (!cp932::appendFromUnicode(codePointOf(character), converted)) return std::nullopt;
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
  for (const char32_t code : cp932ToCodePointsForDisplay(text)) appendWide(out, code);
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
  char number[16];
  std::snprintf(number, sizeof number, "U+%04lX",
                static_cast<unsigned long>(character.empty() ? 0 : codePointOf(character)));
  return std::string("the character ") + number;
}

std::optional<std::string> environmentValue(const char* name) {
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return wideToCp932Lossy(value);
    }
    value.resize(length);
  }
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
