#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "core/Markup.h"

namespace qvui {
namespace {

// Renders the parse back as a compact trace: [text|font,color,u,link] per run, / for {n},
// // for {p}, so a table can say what each input must give.
std::wstring trace(const MarkupText& m) {
  std::wstring out;
  for (const MarkupRun& r : m.runs) {
    if (r.kind == MarkupRun::Kind::LineBreak) { out += L"/"; continue; }
    if (r.kind == MarkupRun::Kind::Paragraph) { out += L"//"; continue; }
    out += L"[" + r.text;
    if (r.style.font >= 0) out += L"|f" + std::to_wstring(r.style.font);
    if (r.style.hasColor) {
      wchar_t buf[16];
      swprintf(buf, 16, L"|c%08X", r.style.color);
      out += buf;
    }
    if (r.style.underline) out += L"|u";
    if (r.style.bold) out += L"|b";
    if (r.style.italic) out += L"|i";
    if (r.style.link >= 0) out += L"|a" + std::to_wstring(r.style.link);
    out += L"]";
  }
  return out;
}

struct Case {
  const wchar_t* input;
  const wchar_t* expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << caseLabel(c.input); }

class MarkupCases : public ::testing::TestWithParam<Case> {};

TEST_P(MarkupCases, ParsesToRuns) {
  EXPECT_EQ(trace(parseMarkup(GetParam().input)), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Tags, MarkupCases,
    ::testing::Values(
        Case{L"", L""},
        Case{L"plain text", L"[plain text]"},
        Case{L"{f 1}Hello{/f} world", L"[Hello|f1][ world]"},
        Case{L"{f 12}x{/f}", L"[x|f12]"},
        Case{L"{c #1695F7}blue{/c}", L"[blue|cFF1695F7]"},
        Case{L"{c #801695F7}half{/c}", L"[half|c801695F7]"},
        Case{L"{u}under{/u}", L"[under|u]"},
        Case{L"{b}bold{/b}{i}it{/i}", L"[bold|b][it|i]"},
        Case{L"a{n}b", L"[a]/[b]"},
        Case{L"a{p}b", L"[a]//[b]"},
        // nesting: inner styles add to outer ones and end with their closing tag
        Case{L"{f 1}{a}{u}{c #1695F7}Licence{/c}{/u}{/a}{/f}", L"[Licence|f1|cFF1695F7|u|a0]"},
        Case{L"{f 1}a{f 2}b{/f}c{/f}", L"[a|f1][b|f2][c|f1]"},
        // two links get their own indexes
        Case{L"{a}one{/a} and {a}two{/a}", L"[one|a0][ and ][two|a1]"},
        // a closing tag that was never opened is ignored
        Case{L"{f 1}Are you sure?{/c}{/f}", L"[Are you sure?|f1]"},
        Case{L"{/u}{/a}{/b}x", L"[x]"},
        // braces that are not tags stay text
        Case{L"{x}", L"[{x}]"},
        Case{L"{f}", L"[{f}]"},
        Case{L"{f abc}t", L"[{f abc}t]"},
        Case{L"{c red}t", L"[{c red}t]"},
        Case{L"{n 2}", L"[{n 2}]"},
        Case{L"a { b", L"[a { b]"},
        Case{L"a {{n} b", L"[a {]/[ b]"},
        Case{L"100%", L"[100%]"},
        // the progress template keeps its printf directives as text
        Case{L"{f 0}{c #1695F7}%0.f%%{/c}{/f}", L"[%0.f%%|f0|cFF1695F7]"},
        // an unclosed style runs to the end
        Case{L"{u}open", L"[open|u]"},
        Case{L"日本語{n}テキスト", L"[日本語]/[テキスト]"}));

TEST(Markup, LinkTargetsAreKeptInOrder) {
  const MarkupText m = parseMarkup(L"{a}first{/a} {a https://x/}second{/a}");
  ASSERT_EQ(m.links.size(), 2u);
  EXPECT_EQ(m.links[0], L"");
  EXPECT_EQ(m.links[1], L"https://x/");
}

TEST(Markup, LinksDoNotNest) {
  const MarkupText m = parseMarkup(L"{a}x{a}y{/a}");
  EXPECT_EQ(m.links.size(), 1u);
  EXPECT_EQ(trace(m), L"[x{a}y|a0]");
}

TEST(Markup, PlainTextDropsTagsAndKeepsBreaks) {
  EXPECT_EQ(parseMarkup(L"{f 1}{c #000000}I've read and agreed{/c}{/f} {f 1}{a}{u}Licence{/u}{/a}{/f}{n}end").plain(),
            L"I've read and agreed Licence\nend");
}

}  // namespace
}  // namespace qvui
