/*
 * Tests formatTemplate, which fills the first printf-style directive of a template with one number
 * or one text and leaves everything else as written.
 */
#include <gtest/gtest.h>

#include "core/Template.h"

namespace qvui {
namespace {

TEST(Template, FillsOneNumber) {
  // %0.f rounds: 45.6 gives 46 and 99.5 gives 100. %% after a filled directive becomes %. A lone
  // "100%" and the over-wide %999999f stay as they are.
  struct { const wchar_t* tmpl; double v; const wchar_t* out; } cases[] = {
      {L"%0.f%% completed", 45.6, L"46% completed"},
      {L"%0.f%% completed", 0.0, L"0% completed"},
      {L"Space available : %.1fGB", 12.34, L"Space available : 12.3GB"},
      {L"{c #1695F7}%0.f%%{/c}", 99.5, L"{c #1695F7}100%{/c}"},
      {L"no directive", 1.0, L"no directive"},
      {L"100%", 1.0, L"100%"},
      // only the first directive is filled; others, and other kinds, stay as written
      {L"%.1f and %.1f", 2.0, L"2.0 and %.1f"},
      {L"%s %n %d %.1f", 3.0, L"%s %n %d 3.0"},
      {L"%999999f", 1.0, L"%999999f"}};
  for (const auto& c : cases) EXPECT_EQ(formatTemplate(c.tmpl, c.v), c.out) << c.tmpl;
}

TEST(Template, FillsOneText) {
  // With text, %s and %ls are both filled. A template with no directive is returned unchanged.
  EXPECT_EQ(formatTemplate(L"Space required : %s", L"2.3M"), L"Space required : 2.3M");
  EXPECT_EQ(formatTemplate(L"Space required : %ls", L"2.3M"), L"Space required : 2.3M");
  EXPECT_EQ(formatTemplate(L"Space required : 2.3M", L"9G"), L"Space required : 2.3M");
  // A %f before the %s is not a text directive, so it stays and the text fills the %s.
  EXPECT_EQ(formatTemplate(L"%f then %s", L"x"), L"%f then x");
}

}  // namespace
}  // namespace qvui
