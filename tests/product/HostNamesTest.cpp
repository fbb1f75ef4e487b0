// Operating-system and language names for the start-up's labels.
#include <gtest/gtest.h>

#include "product/HostNames.h"

namespace {

using namespace hostnames;

// Each listed id reads as language and country joined by an underscore. An id with no entry, such
// as 0x0417 or 0xFFFF, comes back as "0x" and four lowercase hex digits, padded with zeros, so
// 0x0001 reads "0x0001".
TEST(LanguageNames, TableGivesLanguageAndCountry) {
  struct Case {
    std::uint16_t id;
    std::string text;
  } cases[] = {
      {0x0409, "English_United States"},
      {0x0C0A, "Spanish_Spain (International sort)"},
      {0x0804, "Chinese_PRC"},
      {0x0401, "Arabic_Saudi Arabia"},
      {0x500A, "Spanish_Puerto Rico"},
      {0x0414, "Norwegian_Norway (Bokm?l)"},
      {0x042F, "Macedonian (FYROM)_Macedonian (FYROM)"},
      {0x0417, "0x0417"},
      {0xFFFF, "0xffff"},
      {0x0001, "0x0001"},
      {0x0000, "Language  Neutral"},
      {0x0400, "Process Default Language"},
  };
  // The id is streamed in hex so that a failure names it the way the table writes it.
  for (const auto& c : cases) EXPECT_EQ(SystemLanguageText(c.id), c.text) << std::hex << c.id;
}

TEST(LanguageNames, EveryListedIdHasAName) {
  int listed = 0;
  // The counter is 32-bit because a 16-bit one would wrap after 0xFFFF and the loop would never
  // end.
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
    if (const char* name = LanguageName(static_cast<std::uint16_t>(id))) {
      ++listed;
      EXPECT_NE(std::string(name).find('_'), std::string::npos) << std::hex << id;
    }
  }
  // Adding or dropping any table entry changes this count and fails the test.
  EXPECT_EQ(listed, 141);  // the classic list, whole
}

// Only 10.0 and 6.3 are named from the kernel version. Both 6.1 and the unknown 10.1 give no name,
// so older systems must be named from the version structure.
TEST(SystemNames, KernelVersionNamesOnlyTheNewest) {
  EXPECT_EQ(SystemNameFromNtVersion(10, 0), "Windows 10");
  EXPECT_EQ(SystemNameFromNtVersion(6, 3), "Windows 8.1");
  EXPECT_EQ(SystemNameFromNtVersion(6, 1), std::nullopt);
  EXPECT_EQ(SystemNameFromNtVersion(10, 1), std::nullopt);
}

// The same major.minor gives different names depending on the later fields. At 5.2, a fifth field
// of 9 gives the x64 XP edition while 0 gives Server 2003. At 6.x, a fourth field of 1 gives the
// client name and 2 or 3 gives the server name. An unknown minor under a known major gives "", and
// an unknown major such as 3 or 10 gives "Error".
TEST(SystemNames, VersionStructureTable) {
  struct Case {
    VersionInfo v;
    std::string name;
  } cases[] = {
      {{4, 0, 2, 1, 0, false}, "Windows NT 4.0"},
      {{4, 0, 1, 1, 0, false}, "Windows 95"},
      {{4, 0, 0, 1, 0, false}, ""},
      {{4, 10, 1, 1, 0, false}, "Windows 98"},
      {{4, 90, 1, 1, 0, false}, "Microsoft Windows Me"},
      {{4, 3, 2, 1, 0, false}, ""},
      {{5, 0, 2, 1, 0, false}, "Windows 2000"},
      {{5, 1, 2, 1, 0, false}, "Windows XP"},
      {{5, 2, 2, 1, 9, false}, "Windows XP Professional x64 Edition"},
      {{5, 2, 2, 1, 0, false}, "Windows Server 2003"},
      {{5, 2, 2, 3, 9, true}, "Windows Server 2003 R2"},
      {{6, 0, 2, 1, 9, false}, "Windows Vista"},
      {{6, 0, 2, 3, 9, false}, "Windows Server 2008"},
      {{6, 1, 2, 1, 0, false}, "Windows 7"},
      {{6, 1, 2, 2, 0, false}, "Windows Server 2008 R2"},
      {{6, 2, 2, 1, 0, false}, "Windows 8"},
      {{6, 2, 2, 3, 0, false}, "Windows Server 2012"},
      {{6, 4, 2, 1, 0, false}, ""},
      {{3, 51, 2, 1, 0, false}, "Error"},
      {{10, 0, 2, 1, 9, false}, "Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemNameFromVersionInfo(c.v), c.name) << c.v.major << "." << c.v.minor;
}

}  // namespace
