// The display language: the list of the settings panel ("language_combox") and the licence
// panel, whose text follows the language. Applying a language puts the texts of its file on
// the window's controls and hands them to the pages that fill texts in themselves.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace qvui {
class Combo;
class Control;
class WindowBase;
}  // namespace qvui

class LanguagePage {
 public:
  using Texts = std::map<std::wstring, std::wstring>;

  void Attach(qvui::WindowBase& window);

  int index() const { return index_; }
  // The user picked a language in the list (the window's own selections do not count).
  bool picked() const { return picked_; }

  // "itemselect": true when it came from the list; the language to apply is then index().
  bool OnItemSelect(const qvui::Control* sender);
  // The "Country" event; with `select`, selects the user's start language in the list and
  // returns true: it is then to be applied.
  bool ChooseStart(bool select);
  // The licence of index() in the licence panel ("LanguageSetting" event), and the
  // "install_page" texts of its language file on the controls of those names. The texts, or
  // nullopt when the file cannot be read (the texts then stay as they are).
  std::optional<Texts> Apply(qvui::WindowBase& window);

 private:
  void SelectItem(int index);

  qvui::Combo* list_ = nullptr;
  qvui::Control* licenceText_ = nullptr;
  qvui::Control* licenceLayout_ = nullptr;
  int index_ = 0;
  bool picked_ = false;
  bool selecting_ = false;  // the page itself selects an item
};
