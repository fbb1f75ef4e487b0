// Work folder, installer name and the log file set up in it.
#include <windows.h>

#include <gtest/gtest.h>

#include "product/CConfigure.h"
#include "product/LoggingSetup.h"
#include "TestSupport.h"
#include "easylogging++.h"

namespace {

// Checks how the record's download URL, software name and version become the work folder below the
// long temp path and the installer's file name, and that configureLogging, once the record is
// loaded, creates that folder and points the default easylogging++ logger at a log file in it;
// TearDown turns file output off again so the private temp folder can be removed.
class LoggingSetupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Let go of the log file so that the private folder can be removed.
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureLogger("default", conf);
  }
  testsupport::PrivateTemp temp_{L"krovlin-logging-test"};
};

TEST_F(LoggingSetupTest, NamesFollowTheRecord) {
  struct Case {
    std::wstring url, name, version, folder, installer;
  } cases[] = {
      {L"http://h/name.exe", L"Krovlin", L"1.0.0.0", L"name", L"name1.0.0.0.exe"},
      {L"name.exe", L"Krovlin", L"1.0.0.0", L"Krovlin", L"name1.0.0.0.exe"},
      {L"http://h/a\\b.exe", L"Krovlin", L"2", L"a_b", L"b2.exe"},
  };
  // The long temp path ends in a backslash, so a work folder is the path with its name appended.
  const std::wstring temp = TempFolderLong();
  ASSERT_FALSE(temp.empty());
  ASSERT_EQ(temp.back(), L'\\');
  // The folder comes from the URL's file name without extension, or from the software name for a
  // bare file name; a backslash in the name becomes '_' in the folder, while the installer name
  // takes what follows it, then the version and .exe.
  for (const auto& c : cases) {
    CConfigure record(1, 1033, 101);
    record.Download_url = c.url;
    record.Software_name = c.name;
    record.Software_version = c.version;
    EXPECT_EQ(GetWorkFolder(record), temp + c.folder);
    EXPECT_EQ(GetInstallerFileName(record), c.installer);
  }
}

TEST_F(LoggingSetupTest, LogFileLiesInTheWorkFolder) {
  CConfigure record(1, 1033, 101);
  record.Download_url = L"http://h/dl/name.exe";
  record.Software_version = L"1.0.0.0";
  // Until loadState is kLoaded the result is empty; afterwards it is the installer name plus .log
  // inside the work folder.
  EXPECT_EQ(configureLogging(record), L"") << "not loaded yet";

  record.loadState = CConfigure::kLoaded;
  const std::wstring path = configureLogging(record);
  EXPECT_EQ(path, TempFolderLong() + L"name\\name1.0.0.0.exe.log");
  const DWORD attributes = GetFileAttributesW((TempFolderLong() + L"name").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

  LOG(INFO) << " first message in the work folder";
  el::Loggers::getLogger("default")->flush();
  const std::string text = testsupport::readFile(path);
  // "%datetime--[Thread](%thread) %msg"
  EXPECT_NE(text.find("--[Thread]("), std::string::npos) << text;
  // The message starts with a space, so two spaces follow the closing parenthesis.
  EXPECT_NE(text.find(")  first message in the work folder"), std::string::npos) << text;
}

}  // namespace
