#include "win/LanguageTexts.h"

#include "win/Container.h"
#include "win/ControlFactory.h"
#include "win/SkinArchive.h"

namespace qvui {

bool LanguageTexts::load(const SkinArchive& skin, const std::string& file) {
  std::unique_ptr<Control> tree = loadControlTree(skin, "language/" + file);
  if (!tree) return false;
  for (const wchar_t* name : {L"install_page", L"message_page"}) {
    auto* block = dynamic_cast<Container*>(tree->findByName(name));
    if (!block) continue;
    auto& entries = pages_[name];
    for (std::size_t i = 0; i < block->count(); ++i) {
      Control* item = block->at(i);
      if (item && !item->name().empty()) entries[item->name()] = item->text();
    }
  }
  return true;
}

const std::map<std::wstring, std::wstring>& LanguageTexts::page(const std::wstring& name) const {
  static const std::map<std::wstring, std::wstring> none;
  auto it = pages_.find(name);
  return it == pages_.end() ? none : it->second;
}

std::wstring LanguageTexts::text(const std::wstring& pageName, const std::wstring& entry) const {
  const auto& p = page(pageName);
  auto it = p.find(entry);
  return it == p.end() ? std::wstring() : it->second;
}

}  // namespace qvui
