#include <gtest/gtest.h>

#include "core/Utf8.h"

namespace qvui {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  const std::string texts[] = {"", "ASCII", "Español", " 日本語", "العربية", "Русский", "😀 emoji"};
  for (const std::string& t : texts) EXPECT_EQ(narrow(widen(t)), t) << t;
}

TEST(Utf8, DecodesToCodePoints) {
  EXPECT_EQ(widen("\xC3\xB1"), std::wstring(1, L'\x00F1'));
  EXPECT_EQ(widen("\xE2\x82\xAC"), std::wstring(1, L'\x20AC'));
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
  const std::wstring r(1, static_cast<wchar_t>(0xFFFD));
  EXPECT_EQ(widen("a\xFF" "b"), L"a" + r + L"b");
  EXPECT_EQ(widen("\xC0\xAF"), r + r);         // overlong
  EXPECT_EQ(widen("\xE2\x82"), r + r);         // cut short at the end: each byte
  EXPECT_EQ(widen("\xED\xA0\x80"), r + r + r); // a surrogate is not a character
}

}  // namespace
}  // namespace qvui
