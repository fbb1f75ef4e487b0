#include "install/InstallerVerificationRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace installrules;

// The compiled-in signing key pins: a malformed list trusts no key at all.
TEST(KeyPins, ParsedWhollyOrNotAtAll) {
  const std::string a = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
  const std::string b = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
  const struct {
    std::string text;
    bool ok;
    size_t count;
  } cases[] = {
      {a, true, 1},
      {a + ";" + b, true, 2},
      {" " + a + " ; " + b + " ", true, 2},
      {"", false, 0},
      {a + ";", false, 0},
      {a.substr(1), false, 0},
      {a + "0", false, 0},
      {a + ";" + b.substr(0, 63) + "g", false, 0},
      {a + "," + b, false, 0},
  };
  for (const auto& c : cases) {
    std::vector<KeyPin> pins{KeyPin{}};
    EXPECT_EQ(ParseKeyPins(c.text, pins), c.ok) << c.text;
    EXPECT_EQ(pins.size(), c.count) << c.text;
  }
  std::vector<KeyPin> pins;
  ASSERT_TRUE(ParseKeyPins(a + ";" + b, pins));
  EXPECT_EQ(pins[0][0], 0x01);
  EXPECT_EQ(pins[0][31], 0xef);
  EXPECT_EQ(KeyPinText(pins[0]), "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  EXPECT_EQ(KeyPinText(pins[1]), b);
}

// The signature is required in every case; this is the digest checked besides it.
TEST(DigestToCheck, Sha256WhenNamedElseMd5UnlessTheRecordIsEmbedded) {
  using installrules::DigestCheck;
  using installrules::DigestToCheck;
  const struct {
    bool embedded;
    std::wstring sha256;
    DigestCheck check;
  } cases[] = {
      {false, L"", DigestCheck::Md5},
      {false, L" \t", DigestCheck::Md5},
      {false, L"ab" + std::wstring(62, L'0'), DigestCheck::Sha256},
      {true, L"", DigestCheck::None},
      {true, L"ab" + std::wstring(62, L'0'), DigestCheck::Sha256},
      // Not a digest at all still names one: it matches no file, so the file is refused.
      {false, L"x", DigestCheck::Sha256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DigestToCheck(c.embedded, c.sha256), c.check)
        << c.embedded << " '" << std::string(c.sha256.begin(), c.sha256.end()) << "'";
  }
}
