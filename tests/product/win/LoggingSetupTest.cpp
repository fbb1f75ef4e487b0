// The log file set up in the work folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/SecureFolder.h"
#include "product/CConfigure.h"
#include "product/LoggingSetup.h"
#include "TestSupport.h"
#include "easylogging++.h"

namespace {

class LoggingSetupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Let go of the log file so that the private folder can be removed.
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureLogger("default", conf);
    closeLogFile();
    for (const std::wstring& folder : made_) testsupport::removeTree(folder);
  }
  // The work folder lies in the machine's program-data folder, whatever the temporary one.
  std::wstring makerFolder() const { return qv::platform::win::ProgramDataFolder() + L"\\Quorvelant\\"; }
  testsupport::PrivateTemp temp_{L"krovlin-logging-test"};
  std::vector<std::wstring> made_;
};

TEST_F(LoggingSetupTest, LogFileLiesInTheWorkFolder) {
  CConfigure record(1, 1033, 101);
  record.Download_url = L"http://h/dl/qvtest-logging.exe";
  record.Software_version = L"1.0.0.0";
  record.serviceTrace = "===before GetDownloaderInfo\r\nGetDownloaderInfo from server -- 0\r\n";
  EXPECT_EQ(configureLogging(record), L"") << "not loaded yet";

  record.loadState = CConfigure::kLoaded;
  made_.push_back(makerFolder() + L"qvtest-logging");
  const std::wstring path = configureLogging(record);
  EXPECT_EQ(path, makerFolder() + L"qvtest-logging\\qvtest-logging1.0.0.0.exe.log");
  // The service queries' trace was held until the folder existed.
  EXPECT_EQ(testsupport::readFile(makerFolder() + L"qvtest-logging\\QV_GetDownloaderInfo.log"), record.serviceTrace);
  const DWORD attributes = GetFileAttributesW((makerFolder() + L"qvtest-logging").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

  LOG(INFO) << " first message in the work folder";
  el::Loggers::getLogger("default")->flush();
  const std::string text = testsupport::readFile(path);
  // "%datetime--[Thread](%thread) %msg"
  EXPECT_NE(text.find("--[Thread]("), std::string::npos) << text;
  EXPECT_NE(text.find(")  first message in the work folder"), std::string::npos) << text;
}

// A download named in letters outside the system's ANSI code page: the work folder and the
// log file carry the name as it is, and the log reads it back in UTF-8.
TEST_F(LoggingSetupTest, LogFileUnderANameOutsideTheAnsiCodePage) {
  const std::wstring name = L"qvtest \u0141\u00f3d\u017a \u0414\u043c\u0438\u0442\u0440\u0438\u0439 \u540d\u524d";
  const std::string utf8 = "qvtest \xc5\x81\xc3\xb3" "d\xc5\xba \xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9 "
                           "\xe5\x90\x8d\xe5\x89\x8d";
  CConfigure record(1, 1033, 101);
  record.Download_url = L"http://h/dl/" + name + L".exe";
  record.Software_version = L"2.0";
  record.loadState = CConfigure::kLoaded;
  made_.push_back(makerFolder() + name);
  const std::wstring path = configureLogging(record);
  ASSERT_EQ(path, makerFolder() + name + L"\\" + name + L"2.0.exe.log");
  LOG(INFO) << " Work folder name: " << utf8;
  const std::string text = testsupport::readFile(path);
  EXPECT_NE(text.find(" Work folder name: " + utf8), std::string::npos) << text;
}

}  // namespace
