#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "CaseLabel.h"
#include "core/TextFlow.h"

namespace qvui {
namespace {

// Fixed pitch: every character 10 wide, 20 in font 1; CJK characters twice as wide.
class Pitch : public TextMeasurer {
 public:
  int width(std::wstring_view t, const MarkupStyle& st) const override {
    int w = 0;
    for (wchar_t c : t) w += (c >= 0x3000 ? 2 : 1) * (st.font == 1 ? 20 : 10);
    return w;
  }
  int lineHeight(const MarkupStyle& st) const override { return st.font == 1 ? 30 : 16; }
};

std::wstring lines(const FlowResult& r) {
  std::wstring out;
  for (const FlowLine& l : r.lines) {
    if (!out.empty()) out += L"|";
    for (const FlowPiece& p : l.pieces) out += p.text;
  }
  return out;
}

struct FlowCase {
  const wchar_t* text;
  int width;
  const wchar_t* lines;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << caseLabel(c.text) << " in " << c.width; }

class FlowCases : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowCases, BreaksLines) {
  const FlowCase& c = GetParam();
  EXPECT_EQ(lines(flowText(parseMarkup(c.text), c.width, Pitch())), c.lines) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, FlowCases,
    ::testing::Values(
        FlowCase{L"", 100, L""},
        FlowCase{L"one two three", 0, L"one two three"},
        FlowCase{L"one two three", 130, L"one two three"},
        FlowCase{L"one two three", 129, L"one two |three"},
        // trailing blanks do not count against the width
        FlowCase{L"one two ", 70, L"one two "},
        FlowCase{L"one two three", 70, L"one two |three"},
        FlowCase{L"one two three", 60, L"one |two |three"},
        // a word wider than the line is split
        FlowCase{L"abcdefghij", 40, L"abcd|efgh|ij"},
        // blanks at the start of a wrapped line are dropped
        FlowCase{L"aaaa    bbbb", 40, L"aaaa    |bbbb"},
        FlowCase{L"a{n}b{p}c", 0, L"a|b|c"},
        FlowCase{L"a\nb", 0, L"a|b"},
        // CJK text breaks between characters, never before closing punctuation
        FlowCase{L"日本語のテキスト", 60, L"日本語|のテキ|スト"},
        FlowCase{L"日本語。テ", 60, L"日本|語。テ"},
        // styles change inside a line without breaking it
        FlowCase{L"ab{f 1}cd{/f}ef", 0, L"abcdef"},
        FlowCase{L"ab {f 1}cd{/f} ef", 80, L"ab cd |ef"}, FlowCase{L"ab {f 1}cd{/f} ef", 60, L"ab |cd |ef"}));

TEST(TextFlow, MeasuresLinesAndPieces) {
  const FlowResult r = flowText(parseMarkup(L"ab{f 1}cd{/f}{n}x"), 0, Pitch());
  ASSERT_EQ(r.lines.size(), 2u);
  ASSERT_EQ(r.lines[0].pieces.size(), 2u);
  EXPECT_EQ(r.lines[0].pieces[1].x, 20);
  EXPECT_EQ(r.lines[0].pieces[1].width, 40);
  EXPECT_EQ(r.lines[0].width, 60);
  EXPECT_EQ(r.lines[0].height, 30);  // the taller font sets the line
  EXPECT_EQ(r.lines[1].y, 30);
  EXPECT_EQ(r.lines[1].height, 16);
  EXPECT_EQ(r.width, 60);
  EXPECT_EQ(r.height, 46);
  EXPECT_FALSE(r.brokeWord);
}

TEST(TextFlow, ParagraphsAddTheirGap) {
  const FlowResult r = flowText(parseMarkup(L"a{p}b"), 0, Pitch(), 8);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1].y, 16 + 8);
}

TEST(TextFlow, ReportsSplitWords) {
  EXPECT_TRUE(flowText(parseMarkup(L"unbreakable"), 50, Pitch()).brokeWord);
}

TEST(TextFlow, LinkPiecesKeepTheirLink) {
  const FlowResult r = flowText(parseMarkup(L"read {a}the licence{/a} now"), 0, Pitch());
  ASSERT_EQ(r.lines.size(), 1u);
  ASSERT_EQ(r.lines[0].pieces.size(), 3u);
  EXPECT_EQ(r.lines[0].pieces[1].style.link, 0);
  EXPECT_EQ(r.lines[0].pieces[1].x, 50);
}

}  // namespace
}  // namespace qvui
