#include "core/LayoutParser.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>

namespace qvui {
namespace {

// Deep enough for any real layout; stops include cycles.
constexpr int kMaxIncludeDepth = 8;
// Far more elements than any window has. Includes, each repeated up to its count, multiply
// what one file holds: without a bound a few lines ask for millions of controls.
constexpr std::uint64_t kMaxElements = 20000;
// A skin reads a few dozen files; each read is parsed again, so their number is bounded too.
constexpr int kMaxIncludeReads = 1000;

std::uint64_t subtreeSize(const LayoutNode& node) {
  std::uint64_t n = 1;
  for (const LayoutNode& c : node.children) n += subtreeSize(c);
  return n;
}

class Parser {
 public:
  Parser(const LayoutFileReader& reader, std::vector<std::string>& problems)
      : reader_(reader), problems_(problems) {}

  bool parseText(std::string_view path, std::string_view text, LayoutNode& root, int depth) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
      problems_.push_back(std::string(path) + ": not well-formed XML (" +
                          (doc.ErrorStr() ? doc.ErrorStr() : "empty document") + ")");
      return false;
    }
    convert(*doc.RootElement(), path, root, depth);
    return true;
  }

 private:
  void convert(const tinyxml2::XMLElement& e, std::string_view path, LayoutNode& node, int depth) {
    ++elements_;
    node.type = e.Name();
    node.file = std::string(path);
    node.line = e.GetLineNum();
    for (const tinyxml2::XMLAttribute* a = e.FirstAttribute(); a; a = a->Next())
      node.attributes.emplace_back(a->Name(), a->Value());
    for (const tinyxml2::XMLElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement()) {
      if (std::string_view(c->Name()) == "Include") {
        include(*c, path, node, depth);
        continue;
      }
      node.children.emplace_back();
      convert(*c, path, node.children.back(), depth);
    }
  }

  void include(const tinyxml2::XMLElement& e, std::string_view path, LayoutNode& parent, int depth) {
    if (tooMany_) return;  // reported once
    const char* source = e.Attribute("source");
    const std::string where = std::string(path) + ":" + std::to_string(e.GetLineNum());
    // The Include counts as an element itself, so refused ones are bounded too.
    if (!room(where, 1)) return;
    if (!source || !*source) {
      problems_.push_back(where + ": Include without source");
      return;
    }
    if (depth >= kMaxIncludeDepth) {
      problems_.push_back(where + ": Include of " + source + " nested too deeply (a cycle?)");
      return;
    }
    if (++includeReads_ > kMaxIncludeReads) {
      problems_.push_back(where + ": more than " + std::to_string(kMaxIncludeReads) +
                          " includes; this one and later ones left out");
      tooMany_ = true;
      return;
    }
    std::string text;
    if (!reader_(source, text)) {
      problems_.push_back(where + ": included layout " + source + " not found");
      return;
    }
    LayoutNode included;
    if (!parseText(source, text, included, depth + 1)) return;
    int count = e.IntAttribute("count", 1);
    if (count < 1) count = 1;
    std::uint64_t perCopy = 0;
    if (included.type == "Window") {
      for (const LayoutNode& c : included.children) perCopy += subtreeSize(c);
    } else {
      perCopy = subtreeSize(included);
    }
    if (!room(where, perCopy * static_cast<std::uint64_t>(count))) return;
    for (int i = 0; i < count; ++i) {
      if (included.type == "Window") {
        for (const LayoutNode& c : included.children) parent.children.push_back(c);
      } else {
        parent.children.push_back(included);
      }
    }
  }

  // Takes `added` more elements when the bound allows; otherwise reports once and refuses
  // this include and every later one.
  bool room(const std::string& where, std::uint64_t added) {
    if (!tooMany_ && added <= kMaxElements - std::min(elements_, kMaxElements)) {
      elements_ += added;
      return true;
    }
    if (!tooMany_) {
      problems_.push_back(where + ": more than " + std::to_string(kMaxElements) +
                          " elements; this Include and later ones left out");
    }
    tooMany_ = true;
    return false;
  }

  const LayoutFileReader& reader_;
  std::vector<std::string>& problems_;
  std::uint64_t elements_ = 0;  // made so far, copies included
  int includeReads_ = 0;
  bool tooMany_ = false;        // an include was left out for a bound: later ones are too
};

}  // namespace

const std::string* LayoutNode::attribute(std::string_view name) const {
  for (const auto& [k, v] : attributes)
    if (k == name) return &v;
  return nullptr;
}

std::string LayoutNode::attributeOr(std::string_view name, std::string_view fallback) const {
  const std::string* v = attribute(name);
  return v ? *v : std::string(fallback);
}

const LayoutNode* LayoutNode::findByName(std::string_view name) const {
  const std::string* own = attribute("name");
  if (own && *own == name) return this;
  for (const LayoutNode& c : children)
    if (const LayoutNode* hit = c.findByName(name)) return hit;
  return nullptr;
}

LayoutResult parseLayoutText(std::string_view path, std::string_view text, const LayoutFileReader& reader) {
  LayoutResult result;
  Parser parser(reader, result.problems);
  result.ok = parser.parseText(path, text, result.root, 0);
  return result;
}

LayoutResult parseLayout(std::string_view path, const LayoutFileReader& reader) {
  std::string text;
  if (!reader(path, text)) {
    LayoutResult result;
    result.problems.push_back(std::string(path) + ": layout not found");
    return result;
  }
  return parseLayoutText(path, text, reader);
}

}  // namespace qvui
