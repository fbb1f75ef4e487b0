/*
 * Tests parseLayout, which reads a layout file through a caller-given reader, builds a LayoutNode
 * tree and follows Include elements into further files. Files serves an in-memory map through the
 * reader callback. names() flattens a tree to a "Type:name(children)" string, so one table row can
 * state a whole expected tree. The parameterised table covers plain trees, a byte-order mark,
 * includes and top-level failures. The other tests check attribute order and entity decoding,
 * depth-first name search, file-and-line problem text, and the bound on how far includes can
 * multiply elements and file reads.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "core/LayoutParser.h"

namespace qvui {
namespace {

// A small in-memory archive of layout files.
struct Files {
  // Path to file contents.
  std::map<std::string, std::string> files;
  // The returned reader captures this, so the Files object must outlive every call to it.
  // Returning false is how an absent path is reported to the parser.
  LayoutFileReader reader() const {
    return [this](std::string_view path, std::string& out) {
      auto it = files.find(std::string(path));
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
  }
};

// Type, then ":name" when a name attribute exists, then children in parentheses separated by one
// space, e.g. "Window(VerticalLayout:root(Label:a Button:b))".
std::string names(const LayoutNode& n) {
  std::string out = n.type;
  if (const std::string* name = n.attribute("name")) out += ":" + *name;
  if (!n.children.empty()) {
    out += "(";
    for (std::size_t i = 0; i < n.children.size(); ++i) out += (i ? " " : "") + names(n.children[i]);
    out += ")";
  }
  return out;
}

struct LayoutCase {
  const char* what;
  std::map<std::string, std::string> files;
  bool ok;
  const char* tree;      // names() of the root
  // Expected size of r.problems.
  int problems;
};

// gtest then names a case by its description instead of printing the bytes of its map.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class LayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutCases, BuildsTheTree) {
  const LayoutCase& c = GetParam();
  Files f{c.files};
  LayoutResult r = parseLayout("main.xml", f.reader());
  EXPECT_EQ(r.ok, c.ok) << c.what;
  // The tree is compared only on success; a failed parse must still report its problem count.
  if (c.ok) {
    EXPECT_EQ(names(r.root), c.tree) << c.what;
  }
  EXPECT_EQ(static_cast<int>(r.problems.size()), c.problems) << c.what;
}

// The UTF-8 byte-order mark, which the parser must skip before the first element.
const char kBom[] = "\xEF\xBB\xBF";

// In the cycle row, loop.xml includes itself: the expected tree has eight Labels and one problem,
// so the recursion is cut at a fixed depth and reported once. A missing, sourceless or broken
// include costs one problem but keeps its siblings. A failure of main.xml itself gives ok false.
INSTANTIATE_TEST_SUITE_P(
    Files, LayoutCases,
    ::testing::Values(
        LayoutCase{"plain tree",
             {{"main.xml", "<Window size='650,560'><VerticalLayout name='root'><Label name='a'/>"
                           "<Button name='b'/></VerticalLayout></Window>"}},
             true, "Window(VerticalLayout:root(Label:a Button:b))", 0},
        LayoutCase{"byte-order mark",
             {{"main.xml", std::string(kBom) + "<Window><Label name='a'/></Window>"}},
             true, "Window(Label:a)", 0},
        LayoutCase{"include splices the children of an included Window",
             {{"main.xml", "<Window><VerticalLayout name='v'><Include source='part.xml'/><Label name='z'/>"
                           "</VerticalLayout></Window>"},
              {"part.xml", "<Window><Label name='p1'/><Label name='p2'/></Window>"}},
             true, "Window(VerticalLayout:v(Label:p1 Label:p2 Label:z))", 0},
        LayoutCase{"include of a non-Window root inserts the root",
             {{"main.xml", "<Window><Include source='sub/part.xml'/></Window>"},
              {"sub/part.xml", "<HorizontalLayout name='h'><Label name='x'/></HorizontalLayout>"}},
             true, "Window(HorizontalLayout:h(Label:x))", 0},
        LayoutCase{"nested includes",
             {{"main.xml", "<Window><Include source='a.xml'/></Window>"},
              {"a.xml", "<Window><VerticalLayout name='a'><Include source='b.xml'/></VerticalLayout></Window>"},
              {"b.xml", "<Window><Label name='b'/></Window>"}},
             true, "Window(VerticalLayout:a(Label:b))", 0},
        LayoutCase{"include count repeats",
             {{"main.xml", "<Window><Include source='a.xml' count='2'/></Window>"},
              {"a.xml", "<Window><Label/></Window>"}},
             true, "Window(Label Label)", 0},
        LayoutCase{"missing include: one problem, the rest stays",
             {{"main.xml", "<Window><Include source='gone.xml'/><Label name='a'/></Window>"}},
             true, "Window(Label:a)", 1},
        LayoutCase{"include without source",
             {{"main.xml", "<Window><Include/><Label name='a'/></Window>"}},
             true, "Window(Label:a)", 1},
        LayoutCase{"broken include: one problem, the rest stays",
             {{"main.xml", "<Window><Include source='bad.xml'/><Label name='a'/></Window>"},
              {"bad.xml", "<Window><Label></Window>"}},
             true, "Window(Label:a)", 1},
        LayoutCase{"include cycle stops",
             {{"main.xml", "<Window><Include source='loop.xml'/></Window>"},
              {"loop.xml", "<Window><Label/><Include source='loop.xml'/></Window>"}},
             true, "Window(Label Label Label Label Label Label Label Label)", 1},
        LayoutCase{"missing file", {}, false, "", 1},
        LayoutCase{"not XML", {{"main.xml", "this is not a layout"}}, false, "", 1},
        LayoutCase{"empty file", {{"main.xml", ""}}, false, "", 1},
        LayoutCase{"unclosed element", {{"main.xml", "<Window><Label name='a'></Window>"}}, false, "", 1}));

// Attributes stay in source order, and the entity &amp; in text is decoded to '&'. attributeOr
// falls back to its default and attribute gives nullptr for a missing name.
TEST(Layout, AttributesKeepOrderAndText) {
  Files f{{{"main.xml", "<Window><Label name='x' text='{f 1}Hi&amp;bye{/f}' font='4' /></Window>"}}};
  LayoutResult r = parseLayout("main.xml", f.reader());
  ASSERT_TRUE(r.ok);
  const LayoutNode& label = r.root.children.at(0);
  ASSERT_EQ(label.attributes.size(), 3u);
  EXPECT_EQ(label.attributes[0].first, "name");
  EXPECT_EQ(label.attributeOr("text"), "{f 1}Hi&bye{/f}");
  EXPECT_EQ(label.attributeOr("font"), "4");
  EXPECT_EQ(label.attributeOr("missing", "dflt"), "dflt");
  EXPECT_EQ(label.attribute("missing"), nullptr);
}

// Two elements are named "dup": the inner one arrives through an include in an earlier subtree,
// the outer one is a later sibling. Depth-first search must return the inner one, which also
// records the file it was read from.
TEST(Layout, FindByNameIsDepthFirstAndRecordsTheFile) {
  Files f{{{"main.xml", "<Window><VerticalLayout><Include source='p.xml'/></VerticalLayout>"
                        "<Label name='dup' text='outer'/></Window>"},
           {"p.xml", "<Window><HorizontalLayout><Label name='dup' text='inner'/></HorizontalLayout></Window>"}}};
  LayoutResult r = parseLayout("main.xml", f.reader());
  ASSERT_TRUE(r.ok);
  const LayoutNode* hit = r.root.findByName("dup");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->attributeOr("text"), "inner");
  EXPECT_EQ(hit->file, "p.xml");
  EXPECT_EQ(r.root.findByName("absent"), nullptr);
}

TEST(Layout, ProblemsNameTheFileAndLine) {
  // The Include sits on the third line, so the problem must carry "main.xml:3" and the missing
  // path.
  Files f{{{"main.xml", "<Window>\n<Label/>\n<Include source='gone.xml'/></Window>"}}};
  LayoutResult r = parseLayout("main.xml", f.reader());
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].find("main.xml:3"), std::string::npos) << r.problems[0];
  EXPECT_NE(r.problems[0].find("gone.xml"), std::string::npos) << r.problems[0];
}

// Counts the node itself plus every descendant, so a lone root gives 1.
std::size_t elementCount(const LayoutNode& n) {
  std::size_t count = 1;
  for (const LayoutNode& c : n.children) count += elementCount(c);
  return count;
}

// Includes multiply what a file holds (count, nesting, both): a few lines must not ask for
// millions of controls or thousands of file reads. Found by fuzzing: count='900000000' ran out
// of memory, three includes of the file itself took seconds.
TEST(Layout, IncludesThatMultiplyBeyondTheBoundAreLeftOut) {
  // maxElements is the bound the parser must keep: 20001 allows the root plus 20000 elements.
  struct Multiplied {
    const char* what;
    std::map<std::string, std::string> files;
    std::size_t maxElements;  // at most, in the result
  } cases[] = {
      {"a huge count",
       {{"main.xml", "<Window><Include source='a.xml' count='900000000'/><Label name='z'/></Window>"},
        {"a.xml", "<Window><Label/></Window>"}},
       2},
      {"counts multiplied through nesting",
       {{"main.xml", "<Window><Include source='a.xml' count='50'/></Window>"},
        {"a.xml", "<Window><VerticalLayout><Include source='a.xml' count='50'/></VerticalLayout></Window>"}},
       20001},
      {"many includes of a file that includes itself many times",
       {{"main.xml", "<Window><Include source='a.xml'/></Window>"},
        {"a.xml", "<Window><Include source='a.xml'/><Include source='a.xml'/><Include source='a.xml'/>"
                  "<Include source='a.xml'/><Include source='a.xml'/><Include source='a.xml'/>"
                  "<Include source='a.xml'/><Include source='a.xml'/><Include source='a.xml'/><Label/></Window>"}},
       20001},
  };
  for (const Multiplied& c : cases) {
    Files f{c.files};
    int reads = 0;
    // Wraps the map reader to count every read, the top file included.
    const LayoutFileReader counting = [&](std::string_view path, std::string& out) {
      ++reads;
      return f.reader()(path, out);
    };
    const LayoutResult r = parseLayout("main.xml", counting);
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_LE(elementCount(r.root), c.maxElements) << c.what;
    EXPECT_LE(reads, 1001) << c.what;  // the top file and at most 1000 includes
    // Reported once, not once per refused include.
    std::size_t reports = 0;
    // The "and later ones left out" message must appear exactly once per parse, however many
    // includes were refused.
    for (const std::string& p : r.problems) reports += p.find("and later ones left out") != std::string::npos;
    EXPECT_EQ(reports, 1u) << c.what;
    EXPECT_LE(r.problems.size(), 20000u) << c.what;
  }
  Files first{cases[0].files};
  // An include whose count is over the bound is dropped whole, not trimmed, and the following
  // Label z stays.
  EXPECT_EQ(names(parseLayout("main.xml", first.reader()).root), "Window(Label:z)");

  // Up to the bound a count is honoured.
  Files within{{{"main.xml", "<Window><Include source='a.xml' count='19000'/></Window>"},
                {"a.xml", "<Window><Label/></Window>"}}};
  // 19000 copies are under the bound: all are made and nothing is reported.
  const LayoutResult r = parseLayout("main.xml", within.reader());
  EXPECT_EQ(r.root.children.size(), 19000u);
  EXPECT_TRUE(r.problems.empty());
}

}  // namespace
}  // namespace qvui
