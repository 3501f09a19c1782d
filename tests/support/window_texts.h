// The window's fixed texts as the tests expect them, in code page 932.
#pragma once

#include <string_view>

namespace cmdwrap::testing {

constexpr std::string_view pauseNotice =  // 中断しました
    "\x92\x86\x92"
    "f\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
constexpr std::string_view keyPrompt =  // 任意のキーを押してください
    "\x94"
    "C\x88\xd3\x82\xcc\x83L\x81[\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
constexpr std::string_view lineWord = "\x8ds";                // 行
constexpr std::string_view errorWord = "\x83G\x83\x89\x81[";  // エラー

}  // namespace cmdwrap::testing
