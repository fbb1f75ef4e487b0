#include "install/PreInstallRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace installrules;

// Windows records a pending delete as a pair with an empty target, so empty strings sit
// inside the list; only an empty source name ends it.
TEST(PendingRenames, DeletesFollowedByRenamesAreAllRead) {
  const wchar_t value[] =
      L"\\??\\C:\\Temp\\setup.tmp\0\0"
      L"\\??\\C:\\Tools\\krovlin\\old.dll\0\0"
      L"\\??\\C:\\Tools\\Krovlin 1\\a.dll.new\0!\\??\\C:\\Tools\\Krovlin 1\\a.dll\0"
      L"\\??\\C:\\Staging\\b.dll\0\\??\\C:\\Tools\\Krovlin 2\\b.dll\0"
      L"\0";
  const std::vector<PendingRename> pending = PendingRenames(value, sizeof value - sizeof(wchar_t));
  const std::vector<PendingRename> expected = {
      {L"\\??\\C:\\Temp\\setup.tmp", L""},
      {L"\\??\\C:\\Tools\\krovlin\\old.dll", L""},
      {L"\\??\\C:\\Tools\\Krovlin 1\\a.dll.new", L"!\\??\\C:\\Tools\\Krovlin 1\\a.dll"},
      {L"\\??\\C:\\Staging\\b.dll", L"\\??\\C:\\Tools\\Krovlin 2\\b.dll"},
  };
  EXPECT_EQ(pending, expected);

  const struct {
    std::wstring folder;
    bool pending;
  } cases[] = {
      {L"C:\\Tools\\Krovlin", true},   {L"c:\\tools\\KROVLIN\\", true}, {L"C:\\Tools\\Krovlin 1", true},
      {L"C:\\Tools\\Krovlin 2", true}, {L"C:\\Staging", true},          {L"C:\\Temp", true},
      {L"C:\\Tools\\Krovlin 3", false}, {L"C:\\Tools\\KrovlinX", false}, {L"D:\\Tools\\Krovlin", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasPendingRenameIn(pending, c.folder), c.pending) << c.folder.size();
  EXPECT_EQ(FirstFolderWithoutPendingRenames(pending, L"C:\\Tools\\Krovlin"), L"C:\\Tools\\Krovlin 3");
  EXPECT_EQ(FirstFolderWithoutPendingRenames(pending, L"C:\\Other"), L"C:\\Other");
}

// The value's ends as the registry may return them: with or without the list's closing zero,
// cut inside a string, empty.
TEST(PendingRenames, ReadWithinTheReturnedLength) {
  const struct {
    const wchar_t* raw;
    size_t chars;
    std::vector<PendingRename> expected;
  } cases[] = {
      {L"a\0\0\0", 3, {{L"a", L""}}},
      {L"a\0\0b\0c\0", 7, {{L"a", L""}, {L"b", L"c"}}},
      {L"a\0b\0\0c\0d\0", 9, {{L"a", L"b"}}},  // an empty source name ends the list
      {L"a\0", 2, {{L"a", L""}}},
      {L"a\0b", 3, {{L"a", L"b"}}},
      {L"C:\\abcdef", 4, {{L"C:\\a", L""}}},
      {L"\0a\0b\0", 5, {}},
      {L"", 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PendingRenames(c.raw, c.chars * sizeof(wchar_t)), c.expected) << c.chars;
}

TEST(FinalFolder, ProductNameAppendedOnce) {
  EXPECT_EQ(FinalInstallFolder(L"C:\\Tools\\Krovlin 1", L"Krovlin"), L"C:\\Tools\\Krovlin 1");
  EXPECT_EQ(FinalInstallFolder(L"D:\\Apps", L"Krovlin"), L"D:\\Apps\\Krovlin");
  EXPECT_EQ(FinalInstallFolder(L"D:\\Apps\\", L"Krovlin"), L"D:\\Apps\\Krovlin");
  EXPECT_EQ(FinalInstallFolder(L"D:\\Apps", L""), L"D:\\Apps");
}
