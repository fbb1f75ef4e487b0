// The skin archive a window reads its layouts, language files and images from: the zip
// resource of the executable, or a copy of an archive in memory (tests, the gallery).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "archive/ZipArchive.h"
#include "core/LayoutParser.h"

namespace qvui {

class SkinArchive {
 public:
  // The resource stays mapped for the life of the module, so it is not copied.
  static std::shared_ptr<SkinArchive> fromResource(HINSTANCE module, int id, const wchar_t* type = L"ZIPRES");
  static std::shared_ptr<SkinArchive> fromBytes(std::string bytes);
  static std::shared_ptr<SkinArchive> fromFile(const std::wstring& path);

  bool read(std::string_view path, std::string& out) const;
  bool contains(std::string_view path) const { return zip_.contains(path); }
  LayoutFileReader reader() const;

 private:
  SkinArchive() = default;
  std::string owned_;
  ZipArchive zip_;
};

// The archive windows use unless they name another; set once at start.
void setDefaultSkin(std::shared_ptr<SkinArchive> skin);
std::shared_ptr<SkinArchive> defaultSkin();

}  // namespace qvui
