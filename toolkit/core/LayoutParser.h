// Layout files parsed into a tree of control descriptions. Nothing here knows what a
// control does: the window layer turns the tree into controls. Include elements are
// resolved here, so the tree is complete:
//   <Include source="InstallSetting.xml" />
// puts the children of that file's root element in its place (or the root itself when it
// is not a <Window>).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvui {

struct LayoutNode {
  std::string type;   // element name
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  std::vector<LayoutNode> children;
  std::string file;   // the layout file it came from, for messages
  int line = 0;

  const std::string* attribute(std::string_view name) const;
  std::string attributeOr(std::string_view name, std::string_view fallback = {}) const;
  // Depth-first search by the name attribute; nullptr when absent.
  const LayoutNode* findByName(std::string_view name) const;
};

// Reads one file of the archive; false when it does not exist or cannot be read.
using LayoutFileReader = std::function<bool(std::string_view path, std::string& out)>;

struct LayoutResult {
  bool ok = false;            // the top file was read and parsed
  LayoutNode root;
  std::vector<std::string> problems;  // one line each: missing includes, parse errors
};

LayoutResult parseLayout(std::string_view path, const LayoutFileReader& reader);
// The same for text already in memory (path only names it in messages).
LayoutResult parseLayoutText(std::string_view path, std::string_view text, const LayoutFileReader& reader);

}  // namespace qvui
