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

struct MarkupCase {
  const wchar_t* input;
  const wchar_t* expected;
};

void PrintTo(const MarkupCase& c, std::ostream* os) { *os << caseLabel(c.input); }

class MarkupCases : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupCases, ParsesToRuns) {
  EXPECT_EQ(trace(parseMarkup(GetParam().input)), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Tags, MarkupCases,
    ::testing::Values(
        MarkupCase{L"", L""},
        MarkupCase{L"plain text", L"[plain text]"},
        MarkupCase{L"{f 1}Hello{/f} world", L"[Hello|f1][ world]"},
        MarkupCase{L"{f 12}x{/f}", L"[x|f12]"},
        MarkupCase{L"{c #1695F7}blue{/c}", L"[blue|cFF1695F7]"},
        MarkupCase{L"{c #801695F7}half{/c}", L"[half|c801695F7]"},
        MarkupCase{L"{u}under{/u}", L"[under|u]"},
        MarkupCase{L"{b}bold{/b}{i}it{/i}", L"[bold|b][it|i]"},
        MarkupCase{L"a{n}b", L"[a]/[b]"},
        MarkupCase{L"a{p}b", L"[a]//[b]"},
        // nesting: inner styles add to outer ones and end with their closing tag
        MarkupCase{L"{f 1}{a}{u}{c #1695F7}Licence{/c}{/u}{/a}{/f}", L"[Licence|f1|cFF1695F7|u|a0]"},
        MarkupCase{L"{f 1}a{f 2}b{/f}c{/f}", L"[a|f1][b|f2][c|f1]"},
        // two links get their own indexes
        MarkupCase{L"{a}one{/a} and {a}two{/a}", L"[one|a0][ and ][two|a1]"},
        // a closing tag that was never opened is ignored
        MarkupCase{L"{f 1}Are you sure?{/c}{/f}", L"[Are you sure?|f1]"},
        MarkupCase{L"{/u}{/a}{/b}x", L"[x]"},
        // braces that are not tags stay text
        MarkupCase{L"{x}", L"[{x}]"},
        MarkupCase{L"{f}", L"[{f}]"},
        MarkupCase{L"{f abc}t", L"[{f abc}t]"},
        MarkupCase{L"{c red}t", L"[{c red}t]"},
        MarkupCase{L"{n 2}", L"[{n 2}]"},
        MarkupCase{L"a { b", L"[a { b]"},
        MarkupCase{L"a {{n} b", L"[a {]/[ b]"},
        MarkupCase{L"100%", L"[100%]"},
        // the progress template keeps its printf directives as text
        MarkupCase{L"{f 0}{c #1695F7}%0.f%%{/c}{/f}", L"[%0.f%%|f0|cFF1695F7]"},
        // an unclosed style runs to the end
        MarkupCase{L"{u}open", L"[open|u]"},
        MarkupCase{L"日本語{n}テキスト", L"[日本語]/[テキスト]"}));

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
