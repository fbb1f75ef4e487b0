/*
 * Tests for qv::platform trim and trimRight on narrow and wide text. The default blank set, as
 * these cases show it, is space, tab, CR and LF; vertical tab, form feed and ideographic space
 * count as text. A caller's set replaces the default. trimRight cuts only the right end. trim
 * returns a view into the caller's own characters, not a copy.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

using qv::platform::trim;
using qv::platform::trimRight;

TEST(Trim, RemovesOnlyTheNamedBlanksAtBothEnds) {
  struct Case {
    const char* text;
    const char* blanks;  // null: the default set
    const char* trimmed;
  };
  const Case cases[] = {
      {"", nullptr, ""},
      {" \t\r\n", nullptr, ""},
      {"  d41d8cd9 \r\n", nullptr, "d41d8cd9"},
      {"a b", nullptr, "a b"},                  // inner blanks stay
      {"\va\f", nullptr, "\va\f"},              // other control characters are not blanks
      {" \tgzip\t ", " \t", "gzip"},
      {"\r\nvalue\r\n", " \t", "\r\nvalue\r\n"},  // a narrower set leaves line ends
      {"  x  ", " ", "x"},
      {"xx", "x", ""},
  };
  for (const Case& c : cases) {
    // A null set selects the one-argument overload with the default blanks.
    const std::string_view got = c.blanks ? trim(std::string_view(c.text), c.blanks) : trim(std::string_view(c.text));
    EXPECT_EQ(got, c.trimmed) << '"' << c.text << '"';
  }
}

TEST(Trim, WideTextAndTheRightEndAlone) {
  EXPECT_EQ(trim(std::wstring_view(L"\t \u0410\u043d\u043d\u0430 \r\n")), L"\u0410\u043d\u043d\u0430");
  EXPECT_EQ(trim(std::wstring_view(L" C:\\Program Files\\ "), L" "), L"C:\\Program Files\\");
  EXPECT_EQ(trim(std::wstring_view(L"\u3000x\u3000")), L"\u3000x\u3000");  // ideographic space is text
  EXPECT_EQ(trimRight(L"  word  ", L" "), L"  word");
  EXPECT_EQ(trimRight(L"word\t ", L" "), L"word\t");
  EXPECT_EQ(trimRight(L"   ", L" "), L"");
}

TEST(Trim, TheResultViewsTheCallersText) {
  const std::string text = "  kept  ";
  const std::string_view got = trim(text);
  // With two leading blanks, the view starts two characters into the caller's buffer and keeps
  // "kept", 4 characters long.
  EXPECT_EQ(got.data(), text.data() + 2);
  EXPECT_EQ(got.size(), 4u);
}

}  // namespace
