/*
 * Checks which other download addresses are offered besides the chosen one, by strategy type. Type
 * 3 offers every other address, less the content-delivery one when that is forbidden; type 1
 * offers only the other servers, and type 2 offers none. Repeated and empty addresses are dropped.
 */
#include "install/MirrorChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using installrules::MirrorAddresses;

TEST(MirrorAddresses, TheOthersTheStrategyWouldUse) {
  const std::wstring cdn = L"http://cdn.krovlin.test/k.exe";
  const std::wstring server = L"http://files.krovlin.test/k.exe";
  const std::wstring page = L"http://www.krovlin.test/get/k.exe";
  const std::vector<std::wstring> all{cdn, server, page};
  struct Case {
    const char* name;
    std::vector<std::wstring> addresses;
    std::wstring chosen;
    int type;
    bool forbidCdn;
    std::vector<std::wstring> mirrors;
  };
  const Case cases[] = {
      {"measured: every other address", all, server, 3, false, {cdn, page}},
      {"measured, content delivery forbidden", all, server, 3, true, {page}},
      {"first server address: the other servers", all, server, 1, false, {page}},
      {"first content-delivery address: none other", all, cdn, 2, false, {}},
      {"an address twice, and an empty one", {server, page, page, L""}, server, 3, false, {page}},
      {"nothing but the chosen one", {server}, server, 3, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(MirrorAddresses(c.addresses, c.chosen, c.type, c.forbidCdn), c.mirrors) << c.name;
}
