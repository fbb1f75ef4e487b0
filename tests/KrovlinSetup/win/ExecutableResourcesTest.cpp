// Opens the built installer as a data file and checks what it carries, the way Windows reads it.
#include <windows.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

#include "archive/ZipArchive.h"
#include "resources/ResourceIds.h"

namespace {

// Loads the built installer, found beside the test executable, and checks what it carries. The
// fixture opens it as a data and image-resource module in SetUp, so every TEST_F reads resources
// through module_: a zip archive whose configure.xml must parse and name the product and its
// download address, an icon group, and a version block. The export test instead loads the file as
// a normal image so GetProcAddress can find a named function and call it. ModuleCloser lets
// ModuleHandle call FreeLibrary on each module when its owner goes out of scope.
struct ModuleCloser {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// Keeps the running test's own path up to and including its last slash or backslash, then appends
// the file name; with no separator, npos + 1 wraps to 0 and the name is returned alone.
std::wstring besideThisTest(const wchar_t* file) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

class ExecutableResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // These flags map the file for resource lookup without running any of its code, which is
    // enough for FindResourceW, LoadResource and LockResource.
    module_.reset(LoadLibraryExW(besideThisTest(KROVLIN_SETUP_EXE).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << "cannot open the installer, error " << GetLastError();
  }
  ModuleHandle module_;
};

TEST_F(ExecutableResources, SkinArchiveHoldsTheEmbeddedProductRecord) {
  HRSRC info = FindResourceW(module_.get(), MAKEINTRESOURCEW(KROVLIN_RES_SKIN_ARCHIVE), L"ZIPRES");
  ASSERT_NE(info, nullptr);
  // The pointer reaches into the mapped image, and the archive is opened straight from those
  // bytes, with SizeofResource giving their length.
  const void* bytes = LockResource(LoadResource(module_.get(), info));
  ASSERT_NE(bytes, nullptr);

  qvui::ZipArchive zip;
  ASSERT_EQ(zip.open(bytes, SizeofResource(module_.get(), info)), qvui::ZipResult::Ok);
  std::string xml;
  ASSERT_EQ(zip.read("configure/configure.xml", xml), qvui::ZipResult::Ok);
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS);
  EXPECT_EQ(xml.find('@'), std::string::npos) << "build settings were not filled in";

  std::string name, url;
  const auto* layout = doc.RootElement()->FirstChildElement("VerticalLayout");
  ASSERT_NE(layout, nullptr);
  EXPECT_STREQ(layout->Attribute("name"), "Product_config");
  // When labels repeat, the last one with a matching name wins; a missing label leaves its string
  // empty, so the checks below fail.
  for (auto* label = layout->FirstChildElement("Label"); label; label = label->NextSiblingElement("Label")) {
    if (std::string(label->Attribute("name")) == "Software_name") name = label->Attribute("text");
    if (std::string(label->Attribute("name")) == "Download_url") url = label->Attribute("text");
  }
  EXPECT_EQ(name, "Krovlin");
  EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
  EXPECT_NE(url.find("/krovlin_wpf_qv.exe"), std::string::npos) << url;
}

TEST_F(ExecutableResources, IconAndVersionAreThere) {
  EXPECT_NE(FindResourceW(module_.get(), MAKEINTRESOURCEW(KROVLIN_RES_ICON), MAKEINTRESOURCEW(14)), nullptr)  // RT_GROUP_ICON
      << "icon " << KROVLIN_RES_ICON;

  const std::wstring exe = besideThisTest(KROVLIN_SETUP_EXE);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // The root query "\\" returns the fixed block, whose dwFileVersionMS packs major and minor into
  // its high and low words, so 0x00010000 reads as 1.0.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), 1u);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), 0u);
  wchar_t* product = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductName",
                             reinterpret_cast<void**>(&product), &len));
  EXPECT_STREQ(product, L"Krovlin");
}

TEST(ExecutableExports, PlainNamedFunctionIsCallable) {
  // Without the data flags the file is loaded as an executable image, which GetProcAddress needs
  // to find exports.
  ModuleHandle exe(LoadLibraryW(besideThisTest(KROVLIN_SETUP_EXE).c_str()));
  ASSERT_TRUE(exe) << "error " << GetLastError();
  using VersionFn = const char* (*)();
  auto fn = reinterpret_cast<VersionFn>(reinterpret_cast<void*>(GetProcAddress(exe.get(), "KrovlinBuildVersion")));
  ASSERT_NE(fn, nullptr);
  EXPECT_STREQ(fn(), "1.0.0.0");
}

}  // namespace
