// Controls that hold other controls: the vertical, horizontal and tab layouts.
#pragma once

#include <memory>
#include <vector>

#include "win/Control.h"
#include "win/ScrollBar.h"

namespace qvui {

class Container : public Control {
 public:
  std::wstring_view typeName() const override { return L"Container"; }
  bool setAttribute(std::string_view name, std::string_view value) override;

  void add(std::unique_ptr<Control> child);
  std::size_t count() const { return children_.size(); }
  Control* at(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  int indexOf(const Control* c) const;

  // Whether this container lets the child show (tab layouts show one page).
  virtual bool childShown(const Control& child) const { (void)child; return true; }

  void attach(ControlHost* host, Container* parent) override;
  Control* findByName(std::wstring_view name) override;
  Control* hitTest(POINT pt) override;
  void forEach(const std::function<void(Control&)>& fn) override;
  void paint(PaintContext& pc) override;
  void event(ControlEvent& ev) override;
  bool takesMouse() const override { return scroll_ != nullptr; }
  bool wheel(int delta) override;

  ScrollBar* scrollBar() const { return scroll_.get(); }
  void setScrollBarStyle(const std::vector<std::pair<std::string, std::string>>& attrs) { scrollStyle_ = attrs; }
  // Scrolls so that content offset `y` is at the top (clamped).
  void scrollTo(int y);

  // Layouts are not read; their controls are.
  bool accessibleExposed() const override { return false; }

 protected:
  // The room inside the inset (its sides swapped in a mirrored window).
  RECT innerRect() const;
  // Children are laid out from the left as usual and each placed as its mirror image in
  // `area` when the window is mirrored: margins and order turn round with it.
  RECT mirrorIn(const RECT& area, const RECT& r) const;
  ContrastBackground contrastBackground() const override { return ContrastBackground::Colour; }
  void paintChildren(PaintContext& pc, const RECT& clip);
  std::vector<std::unique_ptr<Control>> children_;
  Rect4 inset_;
  std::unique_ptr<ScrollBar> scroll_;
  std::vector<std::pair<std::string, std::string>> scrollStyle_;
  int contentHeight_ = 0;
};

class VerticalLayout : public Container {
 public:
  std::wstring_view typeName() const override { return L"VerticalLayout"; }
  void setPos(const RECT& rc) override;
  SIZE estimate(SIZE available) override;
};

class HorizontalLayout : public Container {
 public:
  std::wstring_view typeName() const override { return L"HorizontalLayout"; }
  void setPos(const RECT& rc) override;
};

class TabLayout : public Container {
 public:
  std::wstring_view typeName() const override { return L"TabLayout"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  bool childShown(const Control& child) const override;
  void setPos(const RECT& rc) override;
  void paint(PaintContext& pc) override;
  void event(ControlEvent& ev) override;

  int selectedIndex() const { return selected_; }
  // Shows page `index`; false when there is no such page. Vertical layouts slide the new
  // page in.
  bool selectItem(int index);
  bool animating() const { return animStep_ > 0; }
  void finishAnimation() override;

 private:
  int selected_ = 0;
  bool vertical_ = false;
  int animFrom_ = -1;
  int animStep_ = 0;  // frames left
};

}  // namespace qvui
