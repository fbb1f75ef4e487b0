/*
 * Reads a language layout from the skin into blocks, each a map from control name to its text.
 * page and text then look entries up and return empty results for anything missing.
 */
#include "win/LanguageTexts.h"

#include <memory>

#include "win/Container.h"
#include "win/ControlFactory.h"
#include "win/SkinArchive.h"

namespace qvui {

bool LanguageTexts::load(const SkinArchive& skin, const std::string& file) {
  std::unique_ptr<Control> tree = loadControlTree(skin, "language/" + file);
  if (!tree) return false;
  tree->forEach([this](Control& c) {
    auto* block = dynamic_cast<Container*>(&c);
    // Unnamed containers are skipped, and so is a block whose name is already stored, so the first
    // block kept under a name wins.
    if (!block || block->name().empty() || pages_.count(block->name())) return;
    std::map<std::wstring, std::wstring> entries;
    for (std::size_t i = 0; i < block->count(); ++i) {
      Control* item = block->at(i);
      // Layouts inside a block are blocks of their own, not entries.
      if (item && !item->name().empty() && !dynamic_cast<Container*>(item)) entries[item->name()] = item->text();
    }
    // A block with no named entries is not stored, so page() treats it as missing.
    if (!entries.empty()) pages_.emplace(block->name(), std::move(entries));
  });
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
