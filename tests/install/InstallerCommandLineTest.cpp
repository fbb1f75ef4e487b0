#include "install/InstallerCommandLine.h"

#include <gtest/gtest.h>

#include <string>

using namespace installrules;

TEST(LanguageCode, TableAndJapaneseVariant) {
  const struct {
    int index, downloaderId;
    const wchar_t* code;
  } cases[] = {
      {0, 0, L"en"},   {1, 121, L"ja"}, {1, 117, L"jp"}, {1, 120, L"jp"}, {1, 122, L"jp"},
      {1, 125, L"jp"}, {1, 126, L"ja"}, {2, 0, L"zhcn"}, {3, 0, L"es"},   {4, 0, L"de"},
      {5, 0, L"fr"},   {6, 0, L"ru"},   {7, 0, L"pt"},   {8, 0, L"ar"},   {9, 0, L"it"},
      {10, 0, L"zhtw"}, {11, 0, L"ko"}, {12, 0, L"nl"},  {13, 0, L"id"},  {14, 0, L"tr"},
      {15, 0, L"en"},  {-1, 0, L"en"},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageCode(c.index, c.downloaderId), c.code) << c.index;
}

TEST(InstallerCommandLine, QuotedPathFirstThenEverySwitch) {
  const std::wstring log = InstallerLogName(L"Krovlin", {2021, 9, 14, 9, 30, 5});
  EXPECT_EQ(log, L"Krovlin_Setup_20210914093005.log");

  struct Case {
    std::wstring installer, dir, lang, logFolder;
    std::wstring expected;
  };
  const Case cases[] = {
      // The log lies in the work folder, beside the installer.
      {L"C:\\ProgramData\\Quorvelant\\w\\krovlin1.0.exe", L"C:\\Program Files (x86)\\Quorvelant\\Krovlin", L"en",
       L"C:\\ProgramData\\Quorvelant\\w\\",
       L"\"C:\\ProgramData\\Quorvelant\\w\\krovlin1.0.exe\" /VERYSILENT /SP- /NORESTART "
       L"/DIR=\"C:\\Program Files (x86)\\Quorvelant\\Krovlin\" /LANG=en "
       L"/LOG=\"C:\\ProgramData\\Quorvelant\\w\\Krovlin_Setup_20210914093005.log\""},
      // Names in any script and blanks pass through as they are, quoted.
      {L"C:\\Dane Łódź\\Quorvelant\\w\\k1.exe", L"C:\\Programy Łódź Дмитрий 中文\\Krovlin", L"ru",
       L"C:\\Dane Łódź\\Quorvelant\\w\\",
       L"\"C:\\Dane Łódź\\Quorvelant\\w\\k1.exe\" /VERYSILENT /SP- /NORESTART "
       L"/DIR=\"C:\\Programy Łódź Дмитрий 中文\\Krovlin\" /LANG=ru "
       L"/LOG=\"C:\\Dane Łódź\\Quorvelant\\w\\Krovlin_Setup_20210914093005.log\""},
      // No log folder: the line ends after the language code.
      {L"C:\\My Temp\\k.exe", L"D:\\Krovlin", L"jp", L"",
       L"\"C:\\My Temp\\k.exe\" /VERYSILENT /SP- /NORESTART /DIR=\"D:\\Krovlin\" /LANG=jp"},
      // A folder given with trailing separators loses them: a backslash before the closing
      // quote would escape it for argv-style parsers.
      {L"C:\\k.exe", L"D:\\Krovlin\\\\", L"en", L"",
       L"\"C:\\k.exe\" /VERYSILENT /SP- /NORESTART /DIR=\"D:\\Krovlin\" /LANG=en"},
      {L"C:\\k.exe", L"\\\\server\\share\\Krovlin/", L"en", L"",
       L"\"C:\\k.exe\" /VERYSILENT /SP- /NORESTART /DIR=\"\\\\server\\share\\Krovlin\" /LANG=en"},
      // A drive's root stays the root, not the drive's current folder.
      {L"C:\\k.exe", L"E:\\", L"en", L"", L"\"C:\\k.exe\" /VERYSILENT /SP- /NORESTART /DIR=\"E:\\.\" /LANG=en"},
  };
  for (const Case& c : cases) {
    const CommandLine line = BuildInstallerCommandLine(c.installer, c.dir, c.lang, c.logFolder, log);
    ASSERT_TRUE(line.ok);
    EXPECT_EQ(line.text, c.expected);
    EXPECT_EQ(line.text.find(L"\\\""), std::wstring::npos);
  }
}

TEST(InstallerCommandLine, TooLongOrQuotedIsRefusedNotCut) {
  const std::wstring exe = L"C:\\k.exe";
  const std::wstring fixed = L"\"C:\\k.exe\" /VERYSILENT /SP- /NORESTART /DIR=\"\" /LANG=en";
  // Exactly at the limit (with the terminating zero) passes; one more character is refused.
  const std::wstring fits(kMaxCommandLine - 1 - fixed.size(), L'a');
  const CommandLine atLimit = BuildInstallerCommandLine(exe, fits, L"en", L"", L"x.log");
  ASSERT_TRUE(atLimit.ok);
  EXPECT_EQ(atLimit.text.size(), kMaxCommandLine - 1);
  const CommandLine over = BuildInstallerCommandLine(exe, fits + L"a", L"en", L"", L"x.log");
  EXPECT_FALSE(over.ok);
  EXPECT_TRUE(over.text.empty());
  EXPECT_FALSE(BuildInstallerCommandLine(exe, L"C:\\a\" /DIR=\"C:\\evil", L"en", L"", L"x.log").ok);
}
