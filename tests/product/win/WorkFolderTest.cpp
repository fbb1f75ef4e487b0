// The work folder that only administrators can change: the security judgement of a folder
// (a table of descriptors), the folder made with our DACL and read back, a prepared folder,
// a junction and a symbolic link refused and renamed aside without being followed.
#include <windows.h>
#include <sddl.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/Utf8.h"
#include "platform/win/SecureFolder.h"
#include "product/CConfigure.h"
#include "product/LoggingSetup.h"

namespace {

using qv::platform::win::FolderRule;
using qv::platform::win::FolderSecurityPasses;
using qv::platform::win::LocalSecurityDescriptor;
using qv::platform::win::PrepareSecureFolder;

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

TEST(FolderSecurity, OurDescriptorIsAdministratorsOnlyAndProtected) {
  LocalSecurityDescriptor sd = qv::platform::win::AdminOnlySecurity();
  ASSERT_TRUE(sd);
  EXPECT_EQ(toSddl(sd.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION),
            L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

TEST(FolderSecurity, JudgedByOwnerAndEveryEntry) {
  // The account this process runs as, in the table: a made-up one.
  LocalSecurityDescriptor selfHolder = fromSddl(L"O:S-1-5-21-1-2-3-1000");
  ASSERT_TRUE(selfHolder);
  PSID self = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(selfHolder.get(), &self, &defaulted));
  struct Case {
    const wchar_t* sddl;
    bool onlyAdministrators;   // passes FolderRule::OnlyAdministrators
    bool administratorsControl;  // passes FolderRule::AdministratorsControl
  } cases[] = {
      {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true},  // ours
      {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true},  // made by a SYSTEM run
      // How a folder made by this account can read back: owner and access the account's own.
      {L"O:S-1-5-21-1-2-3-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-1-2-3-1000)", true, true},
      // Prepared by another user: the owner gives it away, whatever the entries say.
      {L"O:S-1-5-21-9-9-9-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false, false},
      {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-9-9-9-1001)", false, false},
      // Everyone may read: not a work folder, but a fine maker folder.
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", false, true},
      // Users may add folders (as in the program-data folder), creators own what they add.
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x116;;;BU)(A;OICIIO;FA;;;CO)", false, true},
      // Users may modify (delete included), or change the permissions: nobody else's to control.
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", false, false},
      {L"O:BAD:(A;OICI;FA;;;BA)(A;;WD;;;AU)", false, false},
      {L"O:BAD:(A;OICI;FA;;;BA)(A;;0x40;;;BU)", false, false},  // FILE_DELETE_CHILD
      {L"O:BAD:(A;OICI;FA;;;BA)(A;;GA;;;WD)", false, false},
      // The system's installer owns it: a maker folder, never a work folder.
      {L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;OICI;FA;;;BA)", false, true},
      // A denial only takes away.
      {L"O:BAD:P(D;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true},
  };
  for (const Case& c : cases) {
    LocalSecurityDescriptor sd = fromSddl(c.sddl);
    ASSERT_TRUE(sd) << narrow(c.sddl);
    std::string reason;
    EXPECT_EQ(FolderSecurityPasses(sd.get(), self, FolderRule::OnlyAdministrators, &reason), c.onlyAdministrators)
        << narrow(c.sddl) << ": " << reason;
    EXPECT_EQ(FolderSecurityPasses(sd.get(), self, FolderRule::AdministratorsControl, &reason), c.administratorsControl)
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
  EXPECT_FALSE(FolderSecurityPasses(&open, self, FolderRule::OnlyAdministrators, &reason));
  EXPECT_FALSE(FolderSecurityPasses(&open, self, FolderRule::AdministratorsControl, &reason));
  EXPECT_NE(reason.find("no DACL"), std::string::npos) << reason;
}

// A private base folder on the system drive, removed afterwards.
class SecureFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = L"C:\\qv-workfolder-test-" + std::to_wstring(GetCurrentProcessId());
    testsupport::removeTree(root_);
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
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
    std::vector<BYTE> self = qv::platform::win::CurrentUserSid();
    std::string reason;
    EXPECT_TRUE(FolderSecurityPasses(raw, self.empty() ? nullptr : self.data(), FolderRule::OnlyAdministrators, &reason))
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
  auto first = PrepareSecureFolder(root_, {L"Quorvelant", L"krovlin_wpf_qv"});
  ASSERT_TRUE(first.ok) << first.problem;
  EXPECT_EQ(first.folder, root_ + L"\\Quorvelant\\krovlin_wpf_qv");
  EXPECT_TRUE(first.handle);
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
  auto second = PrepareSecureFolder(root_, {L"Quorvelant", L"krovlin_wpf_qv"});
  ASSERT_TRUE(second.ok) << second.problem;
  EXPECT_EQ(second.folder, first.folder);
  EXPECT_TRUE(second.notes.empty()) << second.notes.front();
  EXPECT_TRUE(exists(second.folder + L"\\krovlin_wpf_qv1.0.exe.xml"));
}

TEST_F(SecureFolderTest, PreparedFolderIsRenamedAsideAndAFreshOneMade) {
  // Another user's folder of the same name, with a DLL planted beside where the installer
  // would run: made with the default permissions, which let everyone in.
  const std::wstring maker = root_ + L"\\Quorvelant";
  const std::wstring prepared = maker + L"\\krovlin_wpf_qv";
  ASSERT_TRUE(PrepareSecureFolder(root_, {L"Quorvelant"}).ok);
  ASSERT_TRUE(CreateDirectoryW(prepared.c_str(), nullptr));
  LocalSecurityDescriptor open = fromSddl(L"D:(A;OICI;FA;;;WD)");
  ASSERT_TRUE(SetFileSecurityW(prepared.c_str(), DACL_SECURITY_INFORMATION, open.get()));
  writeFile(prepared + L"\\version.dll", "planted");

  auto made = PrepareSecureFolder(root_, {L"Quorvelant", L"krovlin_wpf_qv"});
  ASSERT_TRUE(made.ok) << made.problem;
  EXPECT_EQ(made.folder, prepared);
  EXPECT_FALSE(exists(prepared + L"\\version.dll")) << "the prepared folder was used";
  EXPECT_TRUE(exists(prepared + L".refused-1\\version.dll")) << "the prepared folder was not set aside";
  expectAdministratorsOnly(made.folder);
  ASSERT_FALSE(made.notes.empty());
  EXPECT_NE(made.notes.front().find("refused"), std::string::npos) << made.notes.front();
}

TEST_F(SecureFolderTest, FileInThePlaceOfTheFolderIsSetAside) {
  ASSERT_TRUE(PrepareSecureFolder(root_, {L"Quorvelant"}).ok);
  writeFile(root_ + L"\\Quorvelant\\krovlin_wpf_qv", "not a folder");
  auto made = PrepareSecureFolder(root_, {L"Quorvelant", L"krovlin_wpf_qv"});
  ASSERT_TRUE(made.ok) << made.problem;
  EXPECT_EQ(made.folder, root_ + L"\\Quorvelant\\krovlin_wpf_qv");
  EXPECT_TRUE(GetFileAttributesW(made.folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(SecureFolderTest, MissingBaseFolderIsNeverMade) {
  auto made = PrepareSecureFolder(root_ + L"\\absent", {L"Quorvelant", L"w"});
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
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\outside").c_str(), nullptr));
    writeFile(root_ + L"\\outside\\planted.txt", "planted");
    const std::wstring links = root_ + L"\\links";
    ASSERT_TRUE(CreateDirectoryW(links.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\maker").c_str(), nullptr));
    // root\links\Quorvelant is ours and its work folders are links; root\maker\Quorvelant is a
    // link; root\maker-base, a base folder, is a link.
    ASSERT_TRUE(PrepareSecureFolder(links, {L"Quorvelant"}).ok);
    ownRoot_ = true;
    const std::wstring outside = root_ + L"\\outside";
    auto symlink = [&outside](const std::wstring& at) {
      return CreateSymbolicLinkW(at.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0 &&
             exists(at + L"\\planted.txt");
    };
    made_ = makeJunction(links + L"\\Quorvelant\\junction", outside) && symlink(links + L"\\Quorvelant\\symlink") &&
            symlink(root_ + L"\\maker\\Quorvelant") && symlink(root_ + L"\\maker-base");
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
    auto made = PrepareSecureFolder(root_ + L"\\links", {L"Quorvelant", name});
    ASSERT_TRUE(made.ok) << made.problem;
    // A fresh folder of ours; the link stays as it was and what it leads to is untouched.
    EXPECT_EQ(made.folder, link + L".1");
    EXPECT_FALSE(GetFileAttributesW(made.folder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_TRUE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << narrow(link);
    EXPECT_TRUE(exists(link + L"\\planted.txt"));
    EXPECT_TRUE(exists(root_ + L"\\outside\\planted.txt"));
    ASSERT_FALSE(made.notes.empty());
    EXPECT_NE(made.notes.front().find("junction or symbolic link"), std::string::npos) << made.notes.front();

    // The next run passes it over the same way and finds its own folder again.
    auto again = PrepareSecureFolder(root_ + L"\\links", {L"Quorvelant", name});
    ASSERT_TRUE(again.ok) << again.problem;
    EXPECT_EQ(again.folder, made.folder);
  }
}

TEST_F(WorkFolderLinks, LinkInThePlaceOfTheMakerFolderIsPassedOver) {
  const std::wstring maker = root_ + L"\\maker\\Quorvelant";
  auto made = PrepareSecureFolder(root_ + L"\\maker", {L"Quorvelant", L"krovlin_wpf_qv"});
  ASSERT_TRUE(made.ok) << made.problem;
  EXPECT_EQ(made.folder, maker + L".1\\krovlin_wpf_qv");
  EXPECT_TRUE(GetFileAttributesW(maker.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  // Nothing was made where the link leads.
  EXPECT_FALSE(exists(root_ + L"\\outside\\krovlin_wpf_qv"));
}

TEST_F(WorkFolderLinks, LinkOnTheBaseFolderPathRefusesTheWholePath) {
  // The base folder is never made or renamed: a link on its path ends the search.
  auto made = PrepareSecureFolder(root_ + L"\\maker-base", {L"Quorvelant", L"w"});
  EXPECT_FALSE(made.ok);
  EXPECT_FALSE(exists(root_ + L"\\outside\\Quorvelant"));
}

}  // namespace
