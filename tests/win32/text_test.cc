// Texts the Windows platform writes: the system's own messages, and text in
// the code page of a headless line.
#include "system/win32/text.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace cmdwrap::win32 {
namespace {

// Run also on a German system (the tests' own case under Wine), whose
// messages hold letters that code page 932 lacks, such as the ü of
// "Ungültiger Name".
TEST(Win32Text, SystemMessagesLoseNoLetter) {
  for (const unsigned long error : {ERROR_INVALID_NAME, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
                                    ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
    const std::string message = systemMessage(error);
    EXPECT_FALSE(message.empty()) << error;
    EXPECT_EQ(message.find('?'), std::string::npos) << error << ": " << message;
  }
  EXPECT_EQ(systemMessage(0xE0001234), "error 3758101044");  // a number with no message
}

// A character the code page lacks becomes "?", never a look-alike: the
// full-width letters of "ＩＮ" are not "IN".
TEST(Win32Text, NoBestFitForCharactersTheCodePageLacks) {
  EXPECT_EQ(wideToCodePage(L"\uff29\uff2e.sps", 1252), "??.sps");
  EXPECT_EQ(wideToCodePage(L"\uff29\uff2e.sps", 437), "??.sps");
  EXPECT_EQ(wideToCodePage(L"caf\u00e9", 1252), "caf\xe9");
  EXPECT_EQ(wideToCodePage(L"\uff29\uff2e", 932), "\x82\x68\x82\x6d");
  EXPECT_EQ(wideToCodePage(L"\uff29\uff2e", CP_UTF8), "\xef\xbc\xa9\xef\xbc\xae");
}

}  // namespace
}  // namespace cmdwrap::win32
