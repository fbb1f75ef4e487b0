/*
 * Turns a parsed layout tree into controls. buildWindow reads a Window node's attributes into
 * WindowAttributes, handles its Font and Default children and builds the rest. build creates each
 * control by type name, applies that type's Default attributes before the node's own, and recurses
 * into children. Unknown types and attributes are recorded as "file:line" problems and left out
 * rather than failing the tree. Defaults and the first-font flag live in the Builder, so a Default
 * or Font node affects only nodes built after it.
 */
#include "win/ControlFactory.h"

#include <map>

#include "core/Utf8.h"
#include "win/Buttons.h"
#include "win/Combo.h"
#include "win/Container.h"
#include "win/ControlHost.h"
#include "win/Edit.h"
#include "win/Progress.h"
#include "win/Fonts.h"
#include "win/Log.h"
#include "win/SkinArchive.h"
#include "win/TextControls.h"

namespace qvui {
namespace {

using AttributeList = std::vector<std::pair<std::string, std::string>>;

// "Container" maps to VerticalLayout, so a plain container stacks its children vertically. Unknown
// names give nullptr, which build reports.
std::unique_ptr<Control> create(std::string_view type) {
  if (type == "Control") return std::make_unique<Control>();
  if (type == "Container" || type == "VerticalLayout") return std::make_unique<VerticalLayout>();
  if (type == "HorizontalLayout") return std::make_unique<HorizontalLayout>();
  if (type == "TabLayout") return std::make_unique<TabLayout>();
  if (type == "Label") return std::make_unique<Label>();
  if (type == "Text") return std::make_unique<Text>();
  if (type == "RichEdit") return std::make_unique<RichEdit>();
  if (type == "Button") return std::make_unique<Button>();
  if (type == "Option") return std::make_unique<Option>();
  if (type == "CheckBox") return std::make_unique<CheckBox>();
  if (type == "Combo") return std::make_unique<Combo>();
  if (type == "ListLabelElement") return std::make_unique<ListLabelElement>();
  if (type == "Edit") return std::make_unique<Edit>();
  if (type == "Progress") return std::make_unique<Progress>();
  return nullptr;
}

std::string where(const LayoutNode& n) { return n.file + ":" + std::to_string(n.line); }

class Builder {
 public:
  Builder(FontTable* fonts, WindowAttributes* window, std::vector<std::string>& problems)
      : fonts_(fonts), window_(window), problems_(problems) {}

  // A root other than Window is built as one control. A Window with exactly one control child
  // returns that child as the root; zero or several are wrapped in a new VerticalLayout, which is
  // empty for zero.
  std::unique_ptr<Control> buildWindow(const LayoutNode& layout) {
    if (layout.type != "Window") return build(layout);
    applyWindow(layout);
    std::vector<const LayoutNode*> controls;
    for (const LayoutNode& c : layout.children) {
      if (c.type == "Font") font(c);
      else if (c.type == "Default") defaults(c);
      else controls.push_back(&c);
    }
    if (controls.size() == 1) return build(*controls.front());
    auto root = std::make_unique<VerticalLayout>();
    for (const LayoutNode* c : controls)
      if (auto child = build(*c)) root->add(std::move(child));
    return root;
  }

 private:
  void applyWindow(const LayoutNode& n) {
    for (const auto& [k, v] : n.attributes) {
      bool ok = true;
      // Without window attributes, every attribute is skipped silently and no problem is recorded.
      if (!window_) continue;
      if (k == "size") ok = parseSize(v, window_->size);
      else if (k == "sizebox") ok = parseRect(v, window_->sizeBox);
      else if (k == "caption") ok = parseRect(v, window_->caption);
      else if (k == "roundcorner") ok = parseSize(v, window_->roundCorner);
      else if (k == "linkfontcolor") ok = parseColor(v, window_->linkColor);
      else if (k == "linkhoverfontcolor") ok = parseColor(v, window_->linkHoverColor);
      else if (k == "bktrans") ok = parseBool(v, window_->layered);
      else if (k == "gdiplustext") ok = parseBool(v, window_->gdiplusText);
      else if (k == "showshadow" || k == "mininfo" || k == "maxinfo") ok = true;  // no shadows, no limits
      else ok = false;
      if (!ok) problems_.push_back(where(n) + ": window attribute " + k + "=\"" + v + "\" not understood");
    }
  }

  // Without a font table the node is ignored. The face defaults to Tahoma, and the loop checks
  // name only to report an empty one. The first font becomes the default, and any later font
  // marked default takes its place.
  void font(const LayoutNode& n) {
    if (!fonts_) return;
    FontSpec fontSpec;
    fontSpec.face = widen(n.attributeOr("name", "Tahoma"));
    int id = -1;
    bool isDefault = false;
    for (const auto& [k, v] : n.attributes) {
      bool ok = true;
      if (k == "id") ok = parseInt(v, id);
      else if (k == "name") ok = !v.empty();
      else if (k == "size") ok = parseInt(v, fontSpec.size);
      else if (k == "bold") ok = parseBool(v, fontSpec.bold);
      else if (k == "italic") ok = parseBool(v, fontSpec.italic);
      else if (k == "underline") ok = parseBool(v, fontSpec.underline);
      else if (k == "default") ok = parseBool(v, isDefault);
      else ok = false;
      if (!ok) problems_.push_back(where(n) + ": font attribute " + k + "=\"" + v + "\" not understood");
    }
    // Fonts without an id take the next free one, in order.
    if (id < 0) id = fonts_->nextFreeId();
    fonts_->define(id, fontSpec);
    if (isDefault || !anyFont_) fonts_->setDefault(id);
    anyFont_ = true;
  }

  // The value is itself an attribute list. A later Default with the same name replaces the earlier
  // list.
  void defaults(const LayoutNode& n) {
    AttributeList list;
    const std::string name = n.attributeOr("name");
    if (name.empty() || !parseAttributeList(n.attributeOr("value"), list)) {
      problems_.push_back(where(n) + ": Default needs a name and a value attribute list");
      return;
    }
    defaults_[name] = list;
  }

  std::unique_ptr<Control> build(const LayoutNode& n) {
    std::unique_ptr<Control> c = create(n.type);
    if (!c) {
      problems_.push_back(where(n) + ": unknown control <" + n.type + "> left out");
      return nullptr;
    }
    // Defaults are applied first so the node's own attributes override them; a default that fails
    // is not reported.
    auto it = defaults_.find(n.type);
    if (it != defaults_.end())
      for (const auto& [k, v] : it->second) c->setAttribute(k, v);
    for (const auto& [k, v] : n.attributes) {
      if (!c->setAttribute(k, v))
        problems_.push_back(where(n) + ": " + n.type + " attribute " + k + "=\"" + v + "\" not understood");
    }
    // A Default named VScrollBar styles the scroll bar of every container and RichEdit built after
    // it.
    auto scroll = defaults_.find("VScrollBar");
    if (scroll != defaults_.end()) {
      if (auto* box = dynamic_cast<Container*>(c.get())) box->setScrollBarStyle(scroll->second);
      if (auto* rich = dynamic_cast<RichEdit*>(c.get())) rich->setScrollStyle(scroll->second);
    }
    auto* box = dynamic_cast<Container*>(c.get());
    // Font and Default children are handled even inside a non-container. Other children of a
    // non-container are reported and dropped, and children that fail to build are left out.
    for (const LayoutNode& child : n.children) {
      if (child.type == "Font") { font(child); continue; }
      if (child.type == "Default") { defaults(child); continue; }
      if (!box) {
        problems_.push_back(where(child) + ": <" + child.type + "> inside <" + n.type + ">, which holds no controls");
        continue;
      }
      if (auto built = build(child)) box->add(std::move(built));
    }
    return c;
  }

  FontTable* fonts_;
  WindowAttributes* window_;
  std::vector<std::string>& problems_;
  std::map<std::string, AttributeList> defaults_;
  bool anyFont_ = false;
};

}  // namespace

BuiltTree buildControls(const LayoutNode& layout, FontTable* fonts, WindowAttributes* window) {
  BuiltTree out;
  Builder b(fonts, window, out.problems);
  out.root = b.buildWindow(layout);
  return out;
}

// Logs layout problems and returns nullptr when parsing fails. Building passes no font table and
// no window attributes, so Font nodes and Window attributes have no effect.
std::unique_ptr<Control> loadControlTree(const SkinArchive& skin, std::string_view path) {
  LayoutResult layout = parseLayout(path, skin.reader());
  for (const std::string& p : layout.problems) QVUI_LOG << " layout " << p;
  if (!layout.ok) return nullptr;
  BuiltTree tree = buildControls(layout.root, nullptr, nullptr);
  for (const std::string& p : tree.problems) QVUI_LOG << " layout " << p;
  return std::move(tree.root);
}

}  // namespace qvui
