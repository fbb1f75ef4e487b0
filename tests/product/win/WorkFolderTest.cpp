// The work folder: its names from the record, and the folder that only administrators can
// change: the security judgement of a folder (a table of descriptors), the folder made with
// our DACL and read back; prepared folders, another product's data, a junction and a symbolic
// link refused and left exactly as they were, never followed, while the run gets a fresh
// folder of its own.
#include <windows.h>
#include <sddl.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "easylogging++.h"
#include "platform/Utf8.h"
#include "platform/win/SecureFolder.h"
#include "product/CConfigure.h"
#include "product/WorkFolder.h"

// The work folder's code logs what it refuses.
INITIALIZE_EASYLOGGINGPP

namespace {

using qv::platform::win::FolderRule;
using qv::platform::win::FolderSecurityPasses;
using qv::platform::win::LocalSecurityDescriptor;
using qv::platform::win::PrepareSecureFolder;

// The work folder lies in the machine's program-data folder, whatever the temporary one.
std::wstring makerFolder() { return qv::platform::win::ProgramDataFolder() + L"\\Quorvelant\\"; }

TEST(WorkFolderNames, FollowTheRecord) {
  struct Case {
    std::wstring url, name, version, folder, installer;
  } cases[] = {
      {L"http://h/name.exe", L"Krovlin", L"1.0.0.0", L"name", L"name1.0.0.0.exe"},
      {L"name.exe", L"Krovlin", L"1.0.0.0", L"Krovlin", L"name1.0.0.0.exe"},
      {L"http://h/a\\b.exe", L"Krovlin", L"2", L"a_b", L"b2.exe"},
  };
  ASSERT_FALSE(qv::platform::win::ProgramDataFolder().empty());
  for (const auto& c : cases) {
    CConfigure record(1, 1033, 101);
    record.Download_url = c.url;
    record.Software_name = c.name;
    record.Software_version = c.version;
    EXPECT_EQ(GetWorkFolder(record), makerFolder() + c.folder);
    EXPECT_EQ(GetInstallerFileName(record), c.installer);
  }
}

LocalSecurityDescriptor fromSddl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return {};
  return LocalSecurityDescriptor(sd);
}

std::wstring toSddl(PSECURITY_DESCRIPTOR sd, SECURITY_INFORMATION what) {
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, what, &text, nullptr)) return {};
  LocalSecurityDescriptor owned(text);
  return text;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void writeFile(const std::wstring& path, const char* text) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr) << "cannot write a fixture file";
  std::fputs(text, f);
  std::fclose(f);
}

std::string narrow(const std::wstring& text) { return qv::platform::toUtf8(text); }

// A base folder as the program-data folder is: administrators control it, others read.
bool makeBase(const std::wstring& path) {
  LocalSecurityDescriptor sd = fromSddl(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)");
  SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
  return sd && CreateDirectoryW(path.c_str(), &sa);
}

// A folder as we make ours.
bool makeOurs(const std::wstring& path) {
  LocalSecurityDescriptor sd = qv::platform::win::AdminOnlySecurity();
  SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
  return sd && CreateDirectoryW(path.c_str(), &sa);
}

TEST(FolderSecurity, OurDescriptorIsAdministratorsOnlyAndProtected) {
  LocalSecurityDescriptor sd = qv::platform::win::AdminOnlySecurity();
  ASSERT_TRUE(sd);
  EXPECT_EQ(toSddl(sd.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION),
            L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

// A SID from its text form, kept alive by the returned descriptor's owner.
PSID sidOf(const wchar_t* text, LocalSecurityDescriptor& holder) {
  holder = fromSddl((std::wstring(L"O:") + text).c_str());
  PSID sid = nullptr;
  BOOL defaulted = FALSE;
  if (!holder || !GetSecurityDescriptorOwner(holder.get(), &sid, &defaulted)) return nullptr;
  return sid;
}

constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

TEST(FolderSecurity, OwnAccountCountsOnlyAsSystemOrWhereNoOwnersAreKept) {
  LocalSecurityDescriptor a, b;
  struct Case {
    const wchar_t* account;
    const wchar_t* windowsFolderOwner;  // null: it could not be read
    bool counts;
  } cases[] = {
      {L"SY", kTrustedInstaller, true},                            // a deployed run as SYSTEM
      {L"S-1-5-21-1-2-3-1000", kTrustedInstaller, false},          // an administrator, elevated
      {L"S-1-5-21-1-2-3-1000", L"BA", false},
      {L"S-1-5-21-1-2-3-1000", nullptr, false},
      // Every file shows this account as its owner: owners tell nothing on such a system.
      {L"S-1-5-21-1-2-3-1000", L"S-1-5-21-1-2-3-1000", true},
  };
  for (const Case& c : cases) {
    PSID account = sidOf(c.account, a);
    ASSERT_NE(account, nullptr);
    PSID owner = c.windowsFolderOwner ? sidOf(c.windowsFolderOwner, b) : nullptr;
    EXPECT_EQ(qv::platform::win::OwnAccountCounts(account, owner), c.counts)
        << narrow(c.account) << " / " << (c.windowsFolderOwner ? narrow(c.windowsFolderOwner) : "none");
  }
}

TEST(FolderSecurity, JudgedByOwnerAndEveryEntry) {
  // The account this process runs as, in the table: a made-up administrator's, elevated on a
  // system that keeps owners, so it is not trusted by itself.
  LocalSecurityDescriptor selfHolder, systemOwnerHolder;
  PSID self = sidOf(L"S-1-5-21-1-2-3-1000", selfHolder);
  ASSERT_NE(self, nullptr);
  PSID windowsOwner = sidOf(kTrustedInstaller, systemOwnerHolder);
  PSID trusted = qv::platform::win::OwnAccountCounts(self, windowsOwner) ? self : nullptr;
  BOOL defaulted = FALSE;
  struct Case {
    const wchar_t* sddl;
    bool onlyAdministrators;        // passes FolderRule::OnlyAdministrators (the work folder)
    bool onlyAdministratorsChange;  // passes FolderRule::OnlyAdministratorsChange (its parent)
    bool administratorsControl;     // passes FolderRule::AdministratorsControl (further up)
  } cases[] = {
      {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true, true},  // ours
      {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true, true},  // made by a SYSTEM run
      // Made first by an unelevated program of the same user: owner and access the account's
      // own. The elevated installer shares that account, so it proves nothing.
      {L"O:S-1-5-21-1-2-3-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-1-2-3-1000)", false, false, false},
      // Prepared by another user: the owner gives it away, whatever the entries say.
      {L"O:S-1-5-21-9-9-9-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false, false, false},
      {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-9-9-9-1001)", false, false, false},
      // Everyone may read: not a work folder, but a fine parent.
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", false, true, true},
      // Users may add folders (as in the program-data folder), creators own what they add:
      // someone could take the work folder's name first, so not its parent.
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x116;;;BU)(A;OICIIO;FA;;;CO)", false, false, true},
      // Users may modify (delete included), or change the permissions: nobody else's to control.
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", false, false, false},
      {L"O:BAD:(A;OICI;FA;;;BA)(A;;WD;;;AU)", false, false, false},
      {L"O:BAD:(A;OICI;FA;;;BA)(A;;0x40;;;BU)", false, false, false},  // FILE_DELETE_CHILD
      {L"O:BAD:(A;OICI;FA;;;BA)(A;;GA;;;WD)", false, false, false},
      // The system's installer owns it: a parent, never a work folder.
      {L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;OICI;FA;;;BA)", false, true, true},
      // A denial only takes away.
      {L"O:BAD:P(D;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true, true},
  };
  for (const Case& c : cases) {
    LocalSecurityDescriptor sd = fromSddl(c.sddl);
    ASSERT_TRUE(sd) << narrow(c.sddl);
    std::string reason;
    EXPECT_EQ(FolderSecurityPasses(sd.get(), trusted, FolderRule::OnlyAdministrators, &reason), c.onlyAdministrators)
        << narrow(c.sddl) << ": " << reason;
    EXPECT_EQ(FolderSecurityPasses(sd.get(), trusted, FolderRule::OnlyAdministratorsChange, &reason),
              c.onlyAdministratorsChange)
        << narrow(c.sddl) << ": " << reason;
    EXPECT_EQ(FolderSecurityPasses(sd.get(), trusted, FolderRule::AdministratorsControl, &reason),
              c.administratorsControl)
        << narrow(c.sddl) << ": " << reason;
    if (!c.onlyAdministrators) {
      EXPECT_FALSE(reason.empty()) << "a refusal says why";
    }
  }
  // No DACL at all is full access for everyone.
  SECURITY_DESCRIPTOR open{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  PSID admins = nullptr;
  LocalSecurityDescriptor ownerHolder = fromSddl(L"O:BA");
  ASSERT_TRUE(GetSecurityDescriptorOwner(ownerHolder.get(), &admins, &defaulted));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&open, admins, FALSE));
  std::string reason;
  EXPECT_FALSE(FolderSecurityPasses(&open, trusted, FolderRule::OnlyAdministrators, &reason));
  EXPECT_FALSE(FolderSecurityPasses(&open, trusted, FolderRule::OnlyAdministratorsChange, &reason));
  EXPECT_FALSE(FolderSecurityPasses(&open, trusted, FolderRule::AdministratorsControl, &reason));
  EXPECT_NE(reason.find("no DACL"), std::string::npos) << reason;
}

// A private base folder on the system drive, removed afterwards.
class SecureFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = L"C:\\qv-workfolder-test-" + std::to_wstring(GetCurrentProcessId());
    testsupport::removeTree(root_);
    ASSERT_TRUE(makeBase(root_));
  }
  void TearDown() override { testsupport::removeTree(root_); }

  // Reads a folder's owner and DACL back and judges them as a work folder.
  static void expectAdministratorsOnly(const std::wstring& folder) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    DWORD needed = 0;
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    GetFileSecurityW(folder.c_str(), what, nullptr, 0, &needed);
    ASSERT_GT(needed, 0u);
    std::string buffer(needed, '\0');
    raw = buffer.data();
    ASSERT_TRUE(GetFileSecurityW(folder.c_str(), what, raw, needed, &needed));
    const std::wstring sddl = toSddl(raw, what);
    std::vector<BYTE> own = qv::platform::win::TrustedOwnAccount();
    std::string reason;
    EXPECT_TRUE(FolderSecurityPasses(raw, own.empty() ? nullptr : own.data(), FolderRule::OnlyAdministrators, &reason))
        << narrow(sddl) << ": " << reason;
    // Nobody else: no entry for everyone, users or authenticated users.
    for (const wchar_t* other : {L";;;WD)", L";;;BU)", L";;;AU)", L";;;CO)"})
      EXPECT_EQ(sddl.find(other), std::wstring::npos) << narrow(sddl);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(raw, &control, &revision));
    // Wine keeps no descriptors of its own on files (it shows the Unix permissions), so only
    // a system that stores ours can show it protected and owned by Administrators.
    if (sddl.find(L"D:P") != std::wstring::npos) {
      EXPECT_TRUE(control & SE_DACL_PROTECTED);
      EXPECT_EQ(sddl.rfind(L"O:BA", 0), 0u) << narrow(sddl);
    }
  }

  // Owner and DACL of a file or folder as text.
  static std::wstring securityText(const std::wstring& path) {
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), what, nullptr, 0, &needed);
    if (needed == 0) return L"?";
    std::string buffer(needed, '\0');
    if (!GetFileSecurityW(path.c_str(), what, buffer.data(), needed, &needed)) return L"?";
    return toSddl(buffer.data(), what);
  }

  static std::wstring sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return {};
    LocalSecurityDescriptor owned(text);
    return text;
  }

  bool foldersKeepSharingRules() const {
    const std::wstring probe = root_ + L"\\sharing-probe";
    CreateDirectoryW(probe.c_str(), nullptr);
    qv::platform::win::UniqueHandle held(CreateFileW(probe.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    qv::platform::win::UniqueHandle second(CreateFileW(probe.c_str(), DELETE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return held && !second;
  }

  std::wstring root_;
};

TEST_F(SecureFolderTest, MadeWithOurDaclAndUsedAgainOnTheNextRun) {
  auto first = PrepareSecureFolder(root_, L"Quorvelant", L"krovlin_wpf_qv");
  ASSERT_TRUE(first.ok) << first.problem;
  EXPECT_EQ(first.folder, root_ + L"\\Quorvelant\\krovlin_wpf_qv");
  EXPECT_TRUE(first.handle);
  EXPECT_FALSE(first.elsewhere);
  EXPECT_TRUE(first.notes.empty()) << first.notes.front();
  expectAdministratorsOnly(root_ + L"\\Quorvelant");
  expectAdministratorsOnly(first.folder);

  // While the result is held, nobody may open the folder to rename or delete it (where the
  // system keeps the sharing rules for folders; Wine does not).
  if (foldersKeepSharingRules()) {
    qv::platform::win::UniqueHandle mover(CreateFileW(first.folder.c_str(), DELETE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EXPECT_FALSE(mover);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  writeFile(first.folder + L"\\krovlin_wpf_qv1.0.exe.xml", "<tasks/>");
  first.handle.reset();

  // The next run finds its own folder and the interrupted download's files in it.
  auto second = PrepareSecureFolder(root_, L"Quorvelant", L"krovlin_wpf_qv");
  ASSERT_TRUE(second.ok) << second.problem;
  EXPECT_EQ(second.folder, first.folder);
  EXPECT_TRUE(second.notes.empty()) << second.notes.front();
  EXPECT_TRUE(exists(second.folder + L"\\krovlin_wpf_qv1.0.exe.xml"));
}

// Whatever holds the work folder's name and is not ours stays exactly as it was: its
// content, its permissions, its name. The run gets a fresh folder of its own beside the
// maker folder, and keeps it for the rest of the run.
TEST_F(SecureFolderTest, AWorkFolderThatIsNotOursIsLeftAsItWas) {
  const std::wstring maker = root_ + L"\\Quorvelant";
  const std::wstring prepared = maker + L"\\krovlin_wpf_qv";
  const std::vector<BYTE> account = qv::platform::win::CurrentUserSid();
  ASSERT_FALSE(account.empty());
  const std::wstring accountText = sidText(const_cast<BYTE*>(account.data()));
  const bool ownersKept = qv::platform::win::TrustedOwnAccount().empty();
  struct Case {
    const char* what;
    bool folder;              // a folder (else a file) in the work folder's place
    std::wstring sddl;        // set on it; empty: as made
    bool needsOwnersKept;     // only a system that keeps owners can show it
  } cases[] = {
      // Made first by an unelevated program of the same user, with a DLL planted beside where
      // the installer would run.
      {"owned by the user", true,
       L"O:" + accountText + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + accountText + L")", true},
      {"open to everyone", true, L"D:(A;OICI;FA;;;WD)", false},
      {"a file", false, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsOwnersKept && !ownersKept) {
      // Wine shows every file as owned by this account: the table above judges the owner.
      continue;
    }
    testsupport::removeTree(maker);
    ASSERT_TRUE(makeOurs(maker));
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryW(prepared.c_str(), nullptr));
      writeFile(prepared + L"\\version.dll", "planted");
    } else {
      writeFile(prepared, "not a folder");
    }
    if (!c.sddl.empty()) {
      LocalSecurityDescriptor sd = fromSddl(c.sddl.c_str());
      ASSERT_TRUE(sd);
      const SECURITY_INFORMATION what =
          DACL_SECURITY_INFORMATION | (c.sddl.rfind(L"O:", 0) == 0 ? OWNER_SECURITY_INFORMATION : 0);
      ASSERT_TRUE(SetFileSecurityW(prepared.c_str(), what, sd.get())) << GetLastError();
    }
    const std::wstring before = securityText(prepared);

    auto made = PrepareSecureFolder(root_, L"Quorvelant", L"krovlin_wpf_qv");
    ASSERT_TRUE(made.ok) << made.problem;
    EXPECT_TRUE(made.elsewhere);
    EXPECT_NE(made.folder, prepared);
    EXPECT_EQ(made.folder.rfind(maker + L".", 0), 0u) << narrow(made.folder);
    EXPECT_EQ(made.folder.substr(made.folder.size() - 15), L"\\krovlin_wpf_qv") << narrow(made.folder);
    expectAdministratorsOnly(made.folder);
    ASSERT_FALSE(made.notes.empty());
    EXPECT_NE(made.notes.front().find("left as it is"), std::string::npos) << made.notes.front();

    // Nothing was moved, emptied or re-permissioned.
    if (c.folder) {
      EXPECT_TRUE(exists(prepared + L"\\version.dll"));
    } else {
      EXPECT_EQ(testsupport::readFile(prepared), "not a folder");
    }
    EXPECT_EQ(securityText(prepared), before);
    EXPECT_FALSE(exists(prepared + L".refused-1"));

    // The rest of the run keeps its folder, and so does a later run (a download resumes).
    writeFile(made.folder + L"\\krovlin_wpf_qv1.0.exe.xml", "<tasks/>");
    auto again = PrepareSecureFolder(root_, L"Quorvelant", L"krovlin_wpf_qv", made.folder + L"\\");
    ASSERT_TRUE(again.ok) << again.problem;
    EXPECT_EQ(again.folder, made.folder);
    auto later = PrepareSecureFolder(root_, L"Quorvelant", L"krovlin_wpf_qv");
    ASSERT_TRUE(later.ok) << later.problem;
    EXPECT_EQ(later.folder, made.folder);
    EXPECT_TRUE(later.elsewhere);
    EXPECT_TRUE(exists(later.folder + L"\\krovlin_wpf_qv1.0.exe.xml"));

    // One that is not an administrators' folder is never taken for an earlier run's.
    const std::wstring parentOfMade = made.folder.substr(0, made.folder.find_last_of(L'\\'));
    LocalSecurityDescriptor open = fromSddl(L"D:(A;OICI;FA;;;WD)");
    ASSERT_TRUE(SetFileSecurityW(parentOfMade.c_str(), DACL_SECURITY_INFORMATION, open.get()));
    auto afterChange = PrepareSecureFolder(root_, L"Quorvelant", L"krovlin_wpf_qv");
    ASSERT_TRUE(afterChange.ok) << afterChange.problem;
    EXPECT_NE(afterChange.folder, made.folder);
    EXPECT_TRUE(exists(made.folder + L"\\krovlin_wpf_qv1.0.exe.xml")) << "left as it was";
    testsupport::removeTree(parentOfMade);
    testsupport::removeTree(afterChange.folder.substr(0, afterChange.folder.find_last_of(L'\\')));
  }
}

// The maker's other products keep their data in the maker folder. Folders there that let
// users change them are never ours to judge: left as they were, with their files.
TEST_F(SecureFolderTest, TheMakersFolderWithOtherProductsDataIsLeftAsItWas) {
  const std::wstring maker = root_ + L"\\Quorvelant";
  struct Case {
    const char* what;
    const wchar_t* sddl;  // of the maker folder
    bool usedAsParent;
  } cases[] = {
      // Another product's installer granted users full rights.
      {"users may change it", L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", false},
      // Administrators only, users may read: our work folder goes in beside their data.
      {"administrators only", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::removeTree(maker);
    ASSERT_TRUE(CreateDirectoryW(maker.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((maker + L"\\OtherProduct").c_str(), nullptr));
    writeFile(maker + L"\\OtherProduct\\settings.ini", "[data]");
    LocalSecurityDescriptor sd = fromSddl(c.sddl);
    ASSERT_TRUE(sd);
    ASSERT_TRUE(SetFileSecurityW(maker.c_str(), DACL_SECURITY_INFORMATION, sd.get()));
    const std::wstring before = securityText(maker);

    auto made = PrepareSecureFolder(root_, L"Quorvelant", L"krovlin_wpf_qv");
    ASSERT_TRUE(made.ok) << made.problem;
    EXPECT_EQ(made.elsewhere, !c.usedAsParent);
    EXPECT_EQ(made.folder == maker + L"\\krovlin_wpf_qv", c.usedAsParent) << narrow(made.folder);
    EXPECT_EQ(exists(maker + L"\\krovlin_wpf_qv"), c.usedAsParent);
    expectAdministratorsOnly(made.folder);
    EXPECT_EQ(testsupport::readFile(maker + L"\\OtherProduct\\settings.ini"), "[data]");
    EXPECT_EQ(securityText(maker), before);
    EXPECT_FALSE(exists(maker + L".refused-1"));
  }
}

TEST_F(SecureFolderTest, MissingBaseFolderIsNeverMade) {
  auto made = PrepareSecureFolder(root_ + L"\\absent", L"Quorvelant", L"w");
  EXPECT_FALSE(made.ok);
  EXPECT_FALSE(made.problem.empty());
  EXPECT_FALSE(exists(root_ + L"\\absent"));
}

// Links in the folder's place. Where the system can make them (Windows), the test makes a
// junction and a symbolic link itself; Wine cannot, so work-folder-links.sh prepares them as
// links of the host under QV_LINK_ROOT and runs these cases.
class WorkFolderLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"QV_LINK_ROOT", value, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      root_ = value;
      return;
    }
    root_ = L"C:\\qv-workfolder-links-" + std::to_wstring(GetCurrentProcessId());
    testsupport::removeTree(root_);
    ASSERT_TRUE(makeBase(root_));
    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\outside").c_str(), nullptr));
    writeFile(root_ + L"\\outside\\planted.txt", "planted");
    const std::wstring links = root_ + L"\\links";
    ASSERT_TRUE(makeBase(links));
    ASSERT_TRUE(makeBase(root_ + L"\\maker"));
    // root\links\Quorvelant is ours and its work folders are links; root\maker\Quorvelant and
    // Quorvelant.1 to .9 are links; root\maker-base, a base folder, is a link.
    ASSERT_TRUE(makeOurs(links + L"\\Quorvelant"));
    ownRoot_ = true;
    const std::wstring outside = root_ + L"\\outside";
    auto symlink = [&outside](const std::wstring& at) {
      return CreateSymbolicLinkW(at.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0 &&
             exists(at + L"\\planted.txt");
    };
    made_ = makeJunction(links + L"\\Quorvelant\\junction", outside) && symlink(links + L"\\Quorvelant\\symlink") &&
            symlink(root_ + L"\\maker\\Quorvelant") && symlink(root_ + L"\\maker-base");
    for (int k = 1; made_ && k <= 9; ++k) made_ = symlink(root_ + L"\\maker\\Quorvelant." + std::to_wstring(k));
    if (!made_) GTEST_SKIP() << "this system makes no links; work-folder-links.sh prepares them";
  }
  void TearDown() override {
    if (ownRoot_) testsupport::removeTree(root_);
  }

  static bool makeJunction(const std::wstring& at, const std::wstring& target) {
    if (!CreateDirectoryW(at.c_str(), nullptr)) return false;
    qv::platform::win::UniqueHandle h(CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return false;
    const std::wstring nt = L"\\??\\" + target;
    const WORD bytes = static_cast<WORD>(nt.size() * sizeof(wchar_t));
    std::string buffer(8 + 8 + bytes + 2 * sizeof(wchar_t), '\0');
    auto* p = reinterpret_cast<BYTE*>(buffer.data());
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD dataLength = static_cast<WORD>(8 + bytes + 2 * sizeof(wchar_t));
    const WORD fields[4] = {0, bytes, static_cast<WORD>(bytes + sizeof(wchar_t)), 0};
    std::memcpy(p, &tag, 4);
    std::memcpy(p + 4, &dataLength, 2);
    std::memcpy(p + 8, fields, sizeof fields);
    std::memcpy(p + 16, nt.data(), bytes);
    DWORD got = 0;
    return DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, p, static_cast<DWORD>(buffer.size()), nullptr, 0, &got,
                           nullptr) != 0;
  }

  std::wstring root_;
  bool made_ = false;
  bool ownRoot_ = false;
};

TEST_F(WorkFolderLinks, LinkInThePlaceOfTheWorkFolderIsPassedOverNeverFollowed) {
  for (const wchar_t* name : {L"junction", L"symlink"}) {
    const std::wstring link = root_ + L"\\links\\Quorvelant\\" + name;
    ASSERT_TRUE(exists(link + L"\\planted.txt")) << narrow(link) << " does not lead outside";
    auto made = PrepareSecureFolder(root_ + L"\\links", L"Quorvelant", name);
    ASSERT_TRUE(made.ok) << made.problem;
    // A fresh folder of ours; the link stays as it was and what it leads to is untouched.
    EXPECT_TRUE(made.elsewhere);
    EXPECT_EQ(made.folder.rfind(root_ + L"\\links\\Quorvelant.", 0), 0u) << narrow(made.folder);
    EXPECT_FALSE(GetFileAttributesW(made.folder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_TRUE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << narrow(link);
    EXPECT_TRUE(exists(link + L"\\planted.txt"));
    EXPECT_TRUE(exists(root_ + L"\\outside\\planted.txt"));
    ASSERT_FALSE(made.notes.empty());
    EXPECT_NE(made.notes.front().find("junction or symbolic link"), std::string::npos) << made.notes.front();

    // The next run passes it over the same way.
    auto again = PrepareSecureFolder(root_ + L"\\links", L"Quorvelant", name);
    ASSERT_TRUE(again.ok) << again.problem;
    EXPECT_TRUE(again.elsewhere);
    EXPECT_TRUE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << narrow(link);
  }
}

TEST_F(WorkFolderLinks, LinksInThePlaceOfTheMakerFolderAndItsOldFreshNamesArePassedOver) {
  const std::wstring maker = root_ + L"\\maker\\Quorvelant";
  auto made = PrepareSecureFolder(root_ + L"\\maker", L"Quorvelant", L"krovlin_wpf_qv");
  ASSERT_TRUE(made.ok) << made.problem;
  EXPECT_TRUE(made.elsewhere);
  EXPECT_EQ(made.folder.rfind(maker + L".", 0), 0u) << narrow(made.folder);
  EXPECT_FALSE(GetFileAttributesW(made.folder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_TRUE(GetFileAttributesW(maker.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  for (int n = 1; n <= 9; ++n) {
    const std::wstring old = maker + L"." + std::to_wstring(n);
    EXPECT_NE(made.folder.rfind(old + L"\\", 0), 0u) << narrow(made.folder);
    EXPECT_TRUE(GetFileAttributesW(old.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << narrow(old);
  }
  // Nothing was made where the links lead.
  EXPECT_FALSE(exists(root_ + L"\\outside\\krovlin_wpf_qv"));
}

TEST_F(WorkFolderLinks, LinkOnTheBaseFolderPathRefusesTheWholePath) {
  // The base folder is never made or renamed: a link on its path ends the search.
  auto made = PrepareSecureFolder(root_ + L"\\maker-base", L"Quorvelant", L"w");
  EXPECT_FALSE(made.ok);
  EXPECT_FALSE(exists(root_ + L"\\outside\\Quorvelant"));
}

}  // namespace
