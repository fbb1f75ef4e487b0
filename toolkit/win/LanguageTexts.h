// The texts of one language file of the skin, by control name: the installer, its message
// box and the gallery read them the same way.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace qvui {

class SkinArchive;

class LanguageTexts {
 public:
  bool load(const SkinArchive& skin, const std::string& file);
  // Entries of the "install_page" or "message_page" block; empty for a missing entry.
  const std::map<std::wstring, std::wstring>& page(const std::wstring& name) const;
  std::wstring text(const std::wstring& page, const std::wstring& entry) const;

 private:
  std::map<std::wstring, std::map<std::wstring, std::wstring>> pages_;
};

}  // namespace qvui
