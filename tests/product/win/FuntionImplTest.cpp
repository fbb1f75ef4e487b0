// Host probes: registry strings, system name, bitness.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "product/FuntionImpl.h"

namespace {

const std::wstring kKey = L"Software\\KrovlinTests\\Probes";

class RegistryStrings : public ::testing::Test {
 protected:
  void TearDown() override { RegDeleteKeyW(HKEY_CURRENT_USER, kKey.c_str()); }
};

// Stores the first `chars` characters of `text` with nothing after them: the character that
// follows is not a zero, so the system cannot add one of its own.
void storeUnterminated(const wchar_t* name, const std::wstring& text, size_t chars) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kKey.c_str(), &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(chars * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryStrings, WrittenTextReadsBack) {
  EXPECT_EQ(FuntionImpl::ReadRegString(HKEY_CURRENT_USER, kKey, L"GA_PC"), L"");  // no key yet
  ASSERT_TRUE(FuntionImpl::WriteRegString(HKEY_CURRENT_USER, kKey, L"GA_PC", L"1"));
  EXPECT_EQ(FuntionImpl::ReadRegString(HKEY_CURRENT_USER, kKey, L"GA_PC"), L"1");
  EXPECT_EQ(FuntionImpl::ReadRegString(HKEY_CURRENT_USER, kKey, L"missing"), L"");
  EXPECT_EQ(FuntionImpl::ReadRegString(HKEY_CURRENT_USER, kKey + L"\\none", L"GA_PC"), L"");
}

TEST_F(RegistryStrings, UnterminatedValuesReadBackUpTo260Bytes) {
  storeUnterminated(L"short", L"1X", 1);
  EXPECT_EQ(FuntionImpl::ReadRegString(HKEY_CURRENT_USER, kKey, L"short"), L"1");
  const std::wstring many(140, L'x');
  storeUnterminated(L"fits", many, 130);  // 260 bytes
  EXPECT_EQ(FuntionImpl::ReadRegString(HKEY_CURRENT_USER, kKey, L"fits"), std::wstring(130, L'x'));
  storeUnterminated(L"long", many, 131);
  EXPECT_EQ(FuntionImpl::ReadRegString(HKEY_CURRENT_USER, kKey, L"long"), L"");
}

TEST(HostProbes, SystemNameAndBitness) {
  static const std::set<std::string> kNames = {
      "Windows 10", "Windows 8.1", "Windows 8", "Windows 7", "Windows Vista", "Windows Server 2012",
      "Windows Server 2008 R2", "Windows Server 2008", "Windows XP", "Windows XP Professional x64 Edition",
      "Windows Server 2003", "Windows Server 2003 R2", "Windows 2000"};
  const std::string name = FuntionImpl::GetSystemName();
  EXPECT_EQ(kNames.count(name), 1u) << name;
#ifdef _WIN64
  EXPECT_FALSE(FuntionImpl::IsWow64());  // a 64-bit process is never under WOW64
#endif
  const std::string language = FuntionImpl::GetSystemLanguage();
  EXPECT_FALSE(language.empty());
}

}  // namespace
