// The texts of one language file of the skin, by block and control name. A block is a
// named layout holding named texts; which blocks there are and what they mean is the
// reader's business (the installer, its message box and the gallery read them the same way).
#pragma once

#include <map>
#include <string>

namespace qvui {

class SkinArchive;

class LanguageTexts {
 public:
  bool load(const SkinArchive& skin, const std::string& file);
  // Entries of the block called `name`; empty for a missing block. Where two blocks share
  // a name, the first in the file counts.
  const std::map<std::wstring, std::wstring>& page(const std::wstring& name) const;
  // Empty for a missing block or entry.
  std::wstring text(const std::wstring& page, const std::wstring& entry) const;

 private:
  std::map<std::wstring, std::map<std::wstring, std::wstring>> pages_;
};

}  // namespace qvui
