/*
 * Checks the path and progress helpers used while installing: turning typed text into an install
 * folder, building the product's executable path and adjusting a folder picked in a dialog. It
 * also covers a download's base name, the progress percent and bar, and free space in gigabytes,
 * with labels formatted through qvui::formatTemplate.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Template.h"
#include "install/InstallPaths.h"
#include "install/Localisation.h"
#include "product/ProductRules.h"
#include "product/WorkFiles.h"

using namespace installpaths;

// Slashes become backslashes and the product name is appended unless the text already contains it,
// compared case-sensitively. So D:\KrovlinOld is kept while D:\apps\krovlin gains \Krovlin, blanks
// are not trimmed, and empty text yields just \Krovlin.
TEST(InstallDir, ProductFolderAppendedUnlessNamed) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* product;
    const wchar_t* dir;
  };
  const Case cases[] = {
      {L"D:/Apps", L"Krovlin", L"D:\\Apps\\Krovlin"},
      {L"D:\\Apps\\Krovlin", L"Krovlin", L"D:\\Apps\\Krovlin"},
      {L"D:\\KrovlinOld", L"Krovlin", L"D:\\KrovlinOld"},
      {L"D:\\apps\\krovlin", L"Krovlin", L"D:\\apps\\krovlin\\Krovlin"},  // case-sensitive
      {L" C:\\Program Files\\Quorvelant ", L"Krovlin", L" C:\\Program Files\\Quorvelant \\Krovlin"},
      {L"D:/a/b/", L"", L"D:\\a\\b\\"},  // no product name: only the slashes change
      {L"", L"Krovlin", L"\\Krovlin"},
  };
  for (const Case& c : cases) EXPECT_EQ(InstallDirFromText(c.typed, c.product), c.dir) << c.typed;
  EXPECT_EQ(DefaultInstallFolder(L"C:\\Program Files (x86)"), L"C:\\Program Files (x86)\\Quorvelant");
}

// Only spaces are trimmed from the folder. Ids 117, 120, 122 and 125 put the exe under a DR
// subfolder while 109, 121 and 126 do not, and a process name carrying a path or drive prefix, or
// an empty one, yields an empty result.
TEST(ProductExe, TrimsBlanksAndAddsDrForItsBuilds) {
  struct Case {
    const wchar_t* dir;
    int downloaderId;
    const wchar_t* process;
    const wchar_t* exe;
  };
  const Case cases[] = {
      {L"C:\\Q\\Krovlin", 109, L"Start.exe", L"C:\\Q\\Krovlin\\Start.exe"},
      {L"  C:\\Q\\Krovlin  ", 109, L"Start.exe", L"C:\\Q\\Krovlin\\Start.exe"},
      {L"\tC:\\Q\\Krovlin", 109, L"Start.exe", L"\tC:\\Q\\Krovlin\\Start.exe"},  // only blanks are trimmed
      {L"C:\\Q\\Krovlin", 117, L"Start.exe", L"C:\\Q\\Krovlin\\DR\\Start.exe"},
      {L"C:\\Q\\Krovlin", 120, L"Start.exe", L"C:\\Q\\Krovlin\\DR\\Start.exe"},
      {L"C:\\Q\\Krovlin", 121, L"Start.exe", L"C:\\Q\\Krovlin\\Start.exe"},
      {L"C:\\Q\\Krovlin", 122, L"Start.exe", L"C:\\Q\\Krovlin\\DR\\Start.exe"},
      {L"C:\\Q\\Krovlin", 125, L"Start.exe", L"C:\\Q\\Krovlin\\DR\\Start.exe"},
      {L"C:\\Q\\Krovlin", 126, L"Start.exe", L"C:\\Q\\Krovlin\\Start.exe"},
      {L"   ", 109, L"Start.exe", L"\\Start.exe"},
      {L"C:\\Q", 109, L"..\\..\\Windows\\evil.exe", L""},  // the service names a file, not a path
      {L"C:\\Q", 109, L"C:evil.exe", L""},
      {L"C:\\Q", 109, L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProductExePath(c.dir, UsesDrSubfolder(c.downloaderId), c.process), c.exe) << c.dir << c.downloaderId;
}

// The maker folder is appended unless the chosen path contains it, case-sensitively, so
// D:\quorvelant still gains \Quorvelant; a drive root gives D:\Quorvelant without a doubled
// separator.
TEST(FolderDialog, MakerFolderAppendedUnlessNamed) {
  struct Case {
    const wchar_t* chosen;
    const wchar_t* folder;
  };
  const Case cases[] = {
      {L"D:\\", L"D:\\Quorvelant"},
      {L"D:\\Tools", L"D:\\Tools\\Quorvelant"},
      {L"D:\\Quorvelant Apps", L"D:\\Quorvelant Apps"},
      {L"D:\\quorvelant", L"D:\\quorvelant\\Quorvelant"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderFromDialog(c.chosen), c.folder) << c.chosen;
}

// The base name runs from after the last slash to the first dot, so setup_v2.1.exe gives setup_v2;
// with no slash or no dot the fallback name is returned.
TEST(DownloadBaseName, BetweenLastSlashAndFirstDot) {
  struct Case {
    const wchar_t* url;
    const wchar_t* base;
  };
  const Case cases[] = {
      {L"http://dl.example/files/setup_v2.1.exe", L"setup_v2"},
      {L"setup.exe", L"Krovlin"},
      {L"http://dl.example/files/setup", L"Krovlin"},
  };
  for (const Case& c : cases) EXPECT_EQ(workfiles::BaseName(c.url, L"Krovlin"), c.base) << c.url;
}

// Type 3 maps done over total onto 10..90 (500 of 1000 gives 10 + 0.5 * 80 = 50), while other
// types map onto 0..90. A zero total or a negative count gives 0, more than total gives 100, and
// 64-bit counts such as 6e9 of 12e9 give 45.
TEST(DownloadProgress, TypeThreeFillsTenToNinetyOthersZeroToNinety) {
  struct Case {
    std::int64_t done, total;
    int type;
    double percent;
    int bar;
  };
  const Case cases[] = {
      {0, 1000, 3, 10.0, 10},   {1000, 1000, 3, 90.0, 90}, {0, 1000, 1, 0.0, 0},
      {1000, 1000, 2, 90.0, 90}, {500, 1000, 3, 50.0, 50}, {0, 0, 3, 0.0, 0},  // total 0: nothing to show
      {10, 0, 1, 0.0, 0},        {-10, 1000, 1, 0.0, 0},   {5000, 1000, 1, 100.0, 100},
      {6'000'000'000LL, 12'000'000'000LL, 1, 45.0, 45},
  };
  for (const Case& c : cases) {
    const Progress p = DownloadProgress(c.done, c.total, c.type);
    EXPECT_NEAR(p.percent, c.percent, 1e-4) << c.done << "/" << c.total << " type " << c.type;
    EXPECT_EQ(p.bar, c.bar) << c.done << "/" << c.total << " type " << c.type;
  }
}

// The same 45.6 is truncated to 45 for the bar but rounded to 46 by the %0.f directive in the
// label.
TEST(DownloadProgress, LabelRoundsWhileTheBarTruncates) {
  // 456/900 of the download with type 1 is 45.6 per cent.
  const Progress p = DownloadProgress(456, 900, 1);
  EXPECT_EQ(p.bar, 45);
  const std::wstring english =
      L"{f 4}{c #000000}Installing, please wait...{/c} {/f}{f 0}{c #1695F7}%0.f%%{/c}{/f}{f 4}{c #000000} "
      L"completed.{/c}{/f}";
  EXPECT_EQ(qvui::formatTemplate(english, p.percent),
            L"{f 4}{c #000000}Installing, please wait...{/c} {/f}{f 0}{c #1695F7}46%{/c}{/f}{f 4}{c #000000} "
            L"completed.{/c}{/f}");
  // A translated template with a stray directive keeps it as text instead of reading memory.
  EXPECT_EQ(qvui::formatTemplate(L"%s %n %0.f%%", 12.0), L"%s %n 12%");
}

// Free bytes are divided by 1024 cubed into a float: 13207024435 bytes comes to about 12.3, which
// the %.1f template prints as 12.3GB.
TEST(FreeSpace, GigabytesOfFreeBytes) {
  EXPECT_FLOAT_EQ(FreeGigabytes(0), 0.0f);
  EXPECT_FLOAT_EQ(FreeGigabytes(1024ULL * 1024 * 1024), 1.0f);
  EXPECT_FLOAT_EQ(FreeGigabytes(13207024435ULL), 12.3f);
  EXPECT_EQ(qvui::formatTemplate(L"Space available : %.1fGB", static_cast<double>(FreeGigabytes(13207024435ULL))),
            L"Space available : 12.3GB");
}
