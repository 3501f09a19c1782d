// The program's code page 932 table against the system's iconv (CP932),
// for every code and every character of the Basic Multilingual Plane. The
// one deliberate difference: iconv turns nine characters into another
// character of the code page (U+00A5 YEN SIGN into the backslash 0x5C,
// U+203E OVERLINE into the tilde 0x7E, U+301C WAVE DASH into 0x8160, which
// comes back as U+FF5E, and so on); cmdwrap converts none of them, since
// such a text would not come back as it was, and names what they become.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>

#include "text/cp932.h"
#include "text/cp932_unicode.h"
#include "text/utf8.h"

namespace cmdwrap {
namespace {

class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Iconv() {
    if (usable()) iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool usable() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // All of `in`, or nullopt when some of it does not convert.
  std::optional<std::string> operator()(const std::string& in) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buffer[32];
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
      return std::nullopt;
    }
    return std::string(buffer, outPtr);
  }

 private:
  iconv_t handle_;
};

std::string utf8Of(char32_t code) {
  std::string out;
  utf8::append(out, code);
  return out;
}

std::string hex(char32_t code) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04lX", static_cast<unsigned long>(code));
  return number;
}

class AgainstIconv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!decoder.usable() || !encoder.usable()) {
      GTEST_SKIP() << "this system's iconv has no CP932 (its gconv modules are not installed), "
                      "so the table cannot be compared with it";
    }
  }
  Iconv decoder{"UTF-8", "CP932"};
  Iconv encoder{"CP932", "UTF-8"};
};

TEST_F(AgainstIconv, EveryCodeDecodesAlike) {
  for (unsigned code = 0; code < 0x10000; ++code) {
    std::string bytes;
    if (code < 0x100) {
      bytes = std::string(1, static_cast<char>(code));
    } else if (cp932::isLeadByte(static_cast<unsigned char>(code >> 8))) {
      bytes = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    } else {
      continue;
    }
    const auto ours = cp932ToUtf8(bytes);
    // iconv takes a lead byte alone as an unfinished text, not as an error.
    if (code < 0x100 && cp932::isLeadByte(static_cast<unsigned char>(code))) {
      EXPECT_EQ(ours, std::nullopt) << std::hex << code;
      continue;
    }
    EXPECT_EQ(ours, decoder(bytes)) << std::hex << code;
  }
}

TEST_F(AgainstIconv, EveryCharacterEncodesAlikeButTheNineIconvChanges) {
  unsigned changed = 0;
  for (unsigned code = 0; code < 0x10000; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string utf8 = utf8Of(code);
    const auto theirs = encoder(utf8);
    const auto ours = utf8ToCp932Exact(utf8);
    const auto back = theirs ? decoder(*theirs) : std::nullopt;
    if (theirs && back != utf8) {
      ++changed;
      EXPECT_EQ(ours, std::nullopt) << std::hex << code;
      // Named as what iconv makes of it.
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(cp932::refusal(code), "the character " + hex(code) +
                                          ", which code page 932 turns into " +
                                          hex(utf8::decode(*back, 0, back->size())));
      continue;
    }
    EXPECT_EQ(ours, theirs) << std::hex << code;
  }
  EXPECT_EQ(changed, 9u);
}

}  // namespace
}  // namespace cmdwrap
