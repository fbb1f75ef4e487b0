// The firewall step's decisions against a firewall in memory: what it adds, what it leaves
// alone, what it prints for each failure, and that it lets go of every object.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FakeFirewall.h"
#include "platform/win/TempFolder.h"
#include "startup/Firewall.h"

namespace {

// The narrow copy must hold the same path: the expected printed text is built from it, while the
// step gets the wide one.
constexpr wchar_t kExe[] = L"C:\\Users\\Someone\\Downloads\\KrovlinSetup.exe";
constexpr char kExeNarrow[] = "C:\\Users\\Someone\\Downloads\\KrovlinSetup.exe";

struct Outcome {
  int result;
  std::string printed;
};

// What step printed on its stream, with its result.
template <typename Step>
Outcome Printed(Step step) {
  // One file a process: the cases run side by side, each in a process of its own.
  const std::wstring path = qv::platform::win::TemporaryFolder() + L"firewall-test-output-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  // "w+" opens for reading and writing and truncates any file left from an earlier run with the
  // same process id.
  std::FILE* out = _wfopen(path.c_str(), L"w+");
  EXPECT_NE(out, nullptr);
  const int result = step(out);
  // Writing leaves the position at the end, so it is moved back to the start before reading what
  // the step printed.
  std::fseek(out, 0, SEEK_SET);
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  std::fclose(out);
  _wremove(path.c_str());
  return {result, text};
}

// The lambda holds fw by reference, so the fake must outlive every use of the returned factory.
startup::FirewallObjectFactory FactoryOf(FakeFirewall& fw) {
  return [&fw](REFCLSID clsid, REFIID iid, void** object) { return fw.Create(clsid, iid, object); };
}

// change may stay null when a test does not look at what the run altered.
Outcome Authorize(FakeFirewall& fw, startup::FirewallChange* change = nullptr) {
  return Printed([&](std::FILE* out) { return startup::AuthorizeInFirewall(kExe, FactoryOf(fw), out, change); });
}

// For an entry that is missing or disabled, kDisabled is printed, then kNowEnabled after a
// successful add. For an entry already enabled, kEnabled is printed alone.
const std::string kDisabled = std::string("Authorized application ") + kExeNarrow + " is disabled in the firewall.\n";
const std::string kEnabled = std::string("Authorized application ") + kExeNarrow + " is enabled in the firewall.\n";
const std::string kNowEnabled = std::string("Authorized application ") + kExeNarrow + " is now enabled in the firewall.\n";

TEST(Firewall, UnlistedExecutableIsAddedEnabledForEveryAddressUnderItsName) {
  FakeFirewall fw;
  // Starting from an empty list, the executable is reported disabled, then added and reported
  // enabled.
  const Outcome o = Authorize(fw);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.printed, kDisabled + kNowEnabled);
  ASSERT_EQ(fw.apps.count(kExe), 1u);
  const auto& entry = fw.apps[kExe];
  EXPECT_EQ(entry.name, L"Quorvelant_steup1.0.0.1");
  EXPECT_TRUE(entry.enabled);
  EXPECT_EQ(entry.scope, NET_FW_SCOPE_ALL);
  EXPECT_EQ(entry.ipVersion, NET_FW_IP_VERSION_ANY);
  EXPECT_EQ(fw.liveObjects, 0);
}

TEST(Firewall, EnabledEntryIsLeftAlone) {
  FakeFirewall fw;
  // Already enabled under a different name and scope: the test checks that nothing is added and
  // the name is kept.
  fw.apps[kExe] = {L"Someone else's name", true, NET_FW_SCOPE_LOCAL_SUBNET, NET_FW_IP_VERSION_V4};
  const Outcome o = Authorize(fw);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.printed, kEnabled);
  EXPECT_EQ(fw.adds, 0);
  EXPECT_EQ(fw.apps[kExe].name, L"Someone else's name");
  EXPECT_EQ(fw.liveObjects, 0);
}

TEST(Firewall, ListedButDisabledEntryIsAddedAgainEnabled) {
  FakeFirewall fw;
  fw.apps[kExe] = {L"Old entry", false, NET_FW_SCOPE_LOCAL_SUBNET, NET_FW_IP_VERSION_V4};
  const Outcome o = Authorize(fw);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.printed, kDisabled + kNowEnabled);
  // Re-enabling goes through Add, which replaces every field, hence the new name and the
  // all-addresses scope.
  EXPECT_EQ(fw.adds, 1);
  EXPECT_TRUE(fw.apps[kExe].enabled);
  EXPECT_EQ(fw.apps[kExe].name, L"Quorvelant_steup1.0.0.1");
  EXPECT_EQ(fw.apps[kExe].scope, NET_FW_SCOPE_ALL);
  EXPECT_EQ(fw.liveObjects, 0);
}

// One failing operation each: what is printed, the result, and that nothing was added.
struct FailureCase {
  const char* operation;
  bool listedDisabled;  // start with a disabled entry, so that reading its flag happens
  // The step's result: -1 for the first three failures in the table, 0 for every failure after
  // them.
  int result;
  std::string printed;
};

TEST(Firewall, EachFailureIsPrintedAndLeavesTheFirewallUnchanged) {
  // A failing second request still comes after kDisabled is printed, so it runs after the flag was
  // read. E_FAIL prints as 0x80004005.
  const std::vector<FailureCase> cases = {
      {"CoCreateInstance(manager)", false, -1,
       "CoCreateInstance failed: 0x80004005\nWindowsFirewallInitialize failed: 0x80004005\n"},
      {"get_LocalPolicy", false, -1, "get_LocalPolicy failed: 0x80004005\nWindowsFirewallInitialize failed: 0x80004005\n"},
      {"get_CurrentProfile", false, -1,
       "get_CurrentProfile failed: 0x80004005\nWindowsFirewallInitialize failed: 0x80004005\n"},
      {"get_AuthorizedApplications", false, 0,
       "get_AuthorizedApplications failed: 0x80004005\nWindowsFirewallAppIsEnabled failed: 0x80004005\n"},
      {"get_Enabled", true, 0, "get_Enabled failed: 0x80004005\nWindowsFirewallAppIsEnabled failed: 0x80004005\n"},
      {"get_AuthorizedApplications#2", false, 0, kDisabled + "get_AuthorizedApplications failed: 0x80004005\n"},
      {"CoCreateInstance(application)", false, 0, kDisabled + "CoCreateInstance failed: 0x80004005\n"},
      {"put_ProcessImageFileName", false, 0, kDisabled + "put_ProcessImageFileName failed: 0x80004005\n"},
      {"put_Name", false, 0, kDisabled + "put_Name failed: 0x80004005\n"},
      {"Add", true, 0, kDisabled + "Add failed: 0x80004005\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    FakeFirewall fw;
    if (c.listedDisabled) fw.apps[kExe] = {L"Old entry", false, NET_FW_SCOPE_LOCAL_SUBNET, NET_FW_IP_VERSION_V4};
    // Exactly one operation fails in each case, and a fresh fake each round keeps failures from
    // carrying over.
    fw.failures[c.operation] = E_FAIL;
    const Outcome o = Authorize(fw);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.printed, c.printed);
    EXPECT_EQ(fw.adds, 0);
    // Nothing was added, and a listed entry stays as it was: present and disabled.
    EXPECT_EQ(fw.apps.size(), c.listedDisabled ? 1u : 0u);
    if (c.listedDisabled) {
      EXPECT_FALSE(fw.apps[kExe].enabled);
    }
    EXPECT_EQ(fw.liveObjects, 0);
  }
}

// The run's entry is taken back when the run ends: a later file saved under the installer's
// name (usually in Downloads) is not let through. An entry that was there before is kept.
TEST(Firewall, TheRunsEntryIsTakenBackWhenTheRunEnds) {
  // Each case gives the state before the run, the change the step should report, and what undoing
  // it prints.
  const struct {
    const char* name;
    bool listed, enabled;  // before the run
    startup::FirewallChange change;
    std::string undoPrinted;
  } cases[] = {
      {"none before", false, false, startup::FirewallChange::Added,
       std::string("Authorized application ") + kExeNarrow + " is removed from the firewall.\n"},
      {"disabled before", true, false, startup::FirewallChange::Enabled,
       std::string("Authorized application ") + kExeNarrow + " is disabled again in the firewall.\n"},
      {"enabled before", true, true, startup::FirewallChange::None, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFirewall fw;
    if (c.listed) fw.apps[kExe] = {L"Someone else's name", c.enabled, NET_FW_SCOPE_LOCAL_SUBNET, NET_FW_IP_VERSION_V4};
    startup::FirewallChange change = startup::FirewallChange::None;
    Authorize(fw, &change);
    EXPECT_EQ(change, c.change);
    ASSERT_EQ(fw.apps.count(kExe), 1u);
    // Whatever the state before, the entry is enabled once the step has run.
    EXPECT_TRUE(fw.apps[kExe].enabled);  // during the run

    // The undo gets the change Authorize reported, so it removes only an entry the run added and
    // disables only one the run enabled.
    const Outcome undo =
        Printed([&](std::FILE* out) { return startup::RevokeFirewallChange(kExe, change, FactoryOf(fw), out); });
    EXPECT_EQ(undo.result, 0);
    EXPECT_EQ(undo.printed, c.undoPrinted);
    EXPECT_EQ(fw.apps.count(kExe), c.listed ? 1u : 0u);
    if (c.listed) {
      EXPECT_EQ(fw.apps[kExe].enabled, c.enabled);
    }
    // Remove is called only when the run added the entry; a re-enabled entry is turned off in
    // place.
    EXPECT_EQ(fw.removes, c.listed ? 0 : 1);
    EXPECT_EQ(fw.liveObjects, 0);
  }
}

TEST(Firewall, TheEntryLivesAsLongAsTheRunsObject) {
  FakeFirewall fw;
  Printed([&](std::FILE* out) {
    {
      // Building the object adds the entry, and its destruction at the end of this block takes the
      // entry back.
      const startup::FirewallEntryForRun entry(kExe, FactoryOf(fw), out);
      EXPECT_EQ(fw.apps.count(kExe), 1u);
    }
    EXPECT_EQ(fw.apps.count(kExe), 0u);
    return 0;
  });
  // Checked after the entry object is gone, so any references it held are counted too.
  EXPECT_EQ(fw.liveObjects, 0);
}

TEST(Firewall, AFailingUndoIsPrintedAndReported) {
  const struct {
    const char* operation;
    startup::FirewallChange change;
    std::string printed;
  } cases[] = {
      {"Remove", startup::FirewallChange::Added, "Remove failed: 0x80004005\n"},
      {"put_Enabled", startup::FirewallChange::Enabled, "put_Enabled failed: 0x80004005\n"},
      {"get_AuthorizedApplications", startup::FirewallChange::Added,
       "get_AuthorizedApplications failed: 0x80004005\n"},
      {"get_CurrentProfile", startup::FirewallChange::Added,
       "get_CurrentProfile failed: 0x80004005\nWindowsFirewallInitialize failed: 0x80004005\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    FakeFirewall fw;
    // Listed and enabled as after an add, so the undo has an entry to act on and fails only at the
    // named operation.
    fw.apps[kExe] = {L"Quorvelant_steup1.0.0.1", true, NET_FW_SCOPE_ALL, NET_FW_IP_VERSION_ANY};
    fw.failures[c.operation] = E_FAIL;
    const Outcome undo =
        Printed([&](std::FILE* out) { return startup::RevokeFirewallChange(kExe, c.change, FactoryOf(fw), out); });
    // A failing undo reports -1, while authorize failures after the first three in the failure
    // table return 0.
    EXPECT_EQ(undo.result, -1);
    EXPECT_EQ(undo.printed, c.printed);
    EXPECT_EQ(fw.liveObjects, 0);
  }
}

}  // namespace
