// Layout files with their includes. The input holds up to three files separated by lines
// "--8<--": the top file, then "a.xml" and "b.xml"; an include of any other name (or of
// the top file itself, "top.xml") is served the same way, so cycles and fan-out are reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/LayoutParser.h"

namespace {

size_t countNodes(const qvui::LayoutNode& node) {
  size_t n = 1;
  for (const auto& c : node.children) n += countNodes(c);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> files;
  size_t start = 0;
  while (files.size() < 2) {
    const size_t cut = input.find("\n--8<--\n", start);
    if (cut == std::string_view::npos) break;
    files.push_back(input.substr(start, cut - start));
    start = cut + 8;
  }
  files.push_back(input.substr(start));

  const qvui::LayoutFileReader reader = [&](std::string_view path, std::string& out) {
    size_t index;
    if (path == "top.xml") index = 0;
    else if (path == "a.xml") index = 1;
    else if (path == "b.xml") index = 2;
    else return false;
    if (index >= files.size()) return false;
    out.assign(files[index]);
    return true;
  };
  const qvui::LayoutResult result = qvui::parseLayoutText("top.xml", files[0], reader);
  if (result.ok) {
    (void)countNodes(result.root);
    (void)result.root.findByName("name");
  }
  return 0;
}
