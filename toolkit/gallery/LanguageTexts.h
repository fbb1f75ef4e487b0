// The texts of one language file, by control name, as the installer applies them.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace qvui {
class Control;
class SkinArchive;
}  // namespace qvui

namespace gallery {

class LanguageTexts {
 public:
  bool load(const qvui::SkinArchive& skin, const std::string& file);
  // Entries of the "install_page" or "message_page" block; empty for a missing entry.
  const std::map<std::wstring, std::wstring>& page(const std::wstring& name) const;
  std::wstring text(const std::wstring& page, const std::wstring& entry) const;

 private:
  std::map<std::wstring, std::map<std::wstring, std::wstring>> pages_;
};

}  // namespace gallery
