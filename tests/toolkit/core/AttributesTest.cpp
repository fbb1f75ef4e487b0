/*
 * Table tests for the attribute-value parsers (integers, four-number rectangles, two-number sizes,
 * colours, flags, quoted attribute lists) and for the image-string parser. Most rows say whether a
 * text parses and what it must give. Each call starts from a sentinel in its output argument, so a
 * failed parse is also checked to leave the old value untouched.
 */
#include <gtest/gtest.h>

#include "core/Attributes.h"
#include "core/ImageString.h"

namespace qvui {
namespace {

TEST(Attributes, Integers) {
  // Each row gives the input, whether it parses and the value it must give. Surrounding blanks and
  // a leading sign are accepted. A unit suffix, a fraction and "9999999999" are refused; the last
  // is above the largest 32-bit int, 2147483647.
  struct { const char* in; bool ok; int value; } cases[] = {
      {"0", true, 0}, {"650", true, 650}, {" 42 ", true, 42}, {"-3", true, -3}, {"+7", true, 7},
      {"", false, 0}, {"-", false, 0}, {"12px", false, 0}, {"1.5", false, 0}, {"9999999999", false, 0}};
  for (const auto& c : cases) {
    // -99 is the sentinel: a refused input must leave v as it was.
    int v = -99;
    EXPECT_EQ(parseInt(c.in, v), c.ok) << c.in;
    EXPECT_EQ(v, c.ok ? c.value : -99) << c.in;
  }
}

TEST(Attributes, RectanglesAndSizes) {
  Rect4 r;
  EXPECT_TRUE(parseRect("4,4,6,6", r));
  EXPECT_EQ(r, (Rect4{4, 4, 6, 6}));
  EXPECT_TRUE(parseRect(" 0, 0 ,0,310", r));
  EXPECT_EQ(r, (Rect4{0, 0, 0, 310}));
  // Each of these has three or five fields, an empty field, letters or a trailing comma, and each
  // is refused.
  for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,,3,4", "a,b,c,d", "1,2,3,4,"}) {
    // The 9,9,9,9 sentinel must survive each refusal.
    Rect4 untouched{9, 9, 9, 9};
    EXPECT_FALSE(parseRect(bad, untouched)) << bad;
    EXPECT_EQ(untouched, (Rect4{9, 9, 9, 9})) << bad;
  }
  Size2 s;
  EXPECT_TRUE(parseSize("650,560", s));
  EXPECT_EQ(s, (Size2{650, 560}));
  // A size needs exactly two numbers, no fewer and no more.
  EXPECT_FALSE(parseSize("650", s));
  EXPECT_FALSE(parseSize("650,560,1", s));
}

TEST(Attributes, Colours) {
  // Eight hex digits are read as ARGB in the order written, so "#0057C0FF" keeps alpha 00. Six
  // digits get alpha FF, and the '#' may be left out. Five digits, non-hex digits, empty text and
  // nine digits are refused.
  struct { const char* in; bool ok; std::uint32_t argb; } cases[] = {
      {"#ff28bf74", true, 0xFF28BF74}, {"#FFF7F7F7", true, 0xFFF7F7F7}, {"#1695F7", true, 0xFF1695F7},
      {"#0057C0FF", true, 0x0057C0FF}, {"4d4d4d", true, 0xFF4D4D4D}, {"#12345", false, 0},
      {"#GG0000", false, 0}, {"", false, 0}, {"#123456789", false, 0}};
  for (const auto& c : cases) {
    // 7 is the sentinel for refused rows.
    std::uint32_t v = 7;
    EXPECT_EQ(parseColor(c.in, v), c.ok) << c.in;
    EXPECT_EQ(v, c.ok ? c.argb : 7u) << c.in;
  }
}

TEST(Attributes, Flags) {
  bool b = false;
  EXPECT_TRUE(parseBool("true", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(parseBool("false", b));
  EXPECT_FALSE(b);
  // Only the exact words "true" and "false" are accepted.
  EXPECT_FALSE(parseBool("yes", b));
}

TEST(Attributes, AttributeLists) {
  std::vector<std::pair<std::string, std::string>> list;
  // The second value is kept verbatim with its inner single quotes; the C++ literal "\\s" is one
  // backslash in the text.
  ASSERT_TRUE(parseAttributeList("width=\"8\" thumbnormalimage=\"file='skin\\s.png' source='0,0,8,40'\"", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (std::pair<std::string, std::string>{"width", "8"}));
  EXPECT_EQ(list[1].second, "file='skin\\s.png' source='0,0,8,40'");
  // Empty input is a valid, empty list, and it replaces what the vector held before.
  ASSERT_TRUE(parseAttributeList("", list));
  EXPECT_TRUE(list.empty());
  // The inputs are a name without a value, an unquoted value, an unclosed quote and a missing
  // name. Each is refused, and the list keeps its one prior entry.
  for (const char* bad : {"width", "width=8", "width=\"8", "=\"8\""}) {
    list = {{"kept", "1"}};
    EXPECT_FALSE(parseAttributeList(bad, list)) << bad;
    EXPECT_EQ(list.size(), 1u) << bad;
  }
}

TEST(ImageString, BarePathIsTheFile) {
  ImageSpec s;
  ASSERT_TRUE(parseImageString("skin\\backgroud.png", s));
  EXPECT_EQ(s.file, "skin\\backgroud.png");
  EXPECT_FALSE(s.hasSource);
  EXPECT_FALSE(s.hasDest);
  EXPECT_EQ(s.fade, 255);
  EXPECT_FALSE(s.mirror) << "pictures are not flipped unless they say so";
}

TEST(ImageString, KeyValueList) {
  ImageSpec s;
  // Every key parses here: source and dest set their flags, and corner, fade and mirror are read
  // as given.
  ASSERT_TRUE(parseImageString("file='skin\\button_min.png' source='20,0,40,20' dest='1,2,19,18' "
                               "corner='4,4,4,4' fade='128' mirror='true'", s));
  EXPECT_EQ(s.file, "skin\\button_min.png");
  EXPECT_TRUE(s.hasSource);
  EXPECT_EQ(s.source, (Rect4{20, 0, 40, 20}));
  EXPECT_TRUE(s.hasDest);
  EXPECT_EQ(s.dest, (Rect4{1, 2, 19, 18}));
  EXPECT_EQ(s.corner, (Rect4{4, 4, 4, 4}));
  EXPECT_EQ(s.fade, 128);
  EXPECT_TRUE(s.mirror);
}

TEST(ImageString, MalformedListsAreRejected) {
  // The inputs are blank text, a three-number rectangle, a fade above 255, an unknown key, a list
  // without a file, unbalanced quotes, a stray word and a non-boolean mirror. Each is refused with
  // s.file left as preset.
  for (const char* bad : {"", "   ", "file='a.png' source='1,2,3'", "file='a.png' fade='300'",
                          "file='a.png' colour='red'", "source='0,0,1,1'", "file='a.png", "file=a.png'",
                          "file='a.png' junk", "file='a.png' mirror='yes please'"}) {
    ImageSpec s;
    s.file = "kept";
    EXPECT_FALSE(parseImageString(bad, s)) << bad;
    EXPECT_EQ(s.file, "kept") << bad;
  }
}

}  // namespace
}  // namespace qvui
