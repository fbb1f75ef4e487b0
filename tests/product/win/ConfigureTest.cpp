// The product record: service attempts with their trace, the embedded configure.xml and the
// record's log lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "product/CConfigure.h"
#include "product/EmbeddedConfigure.h"
#include "product/WorkFiles.h"
#include "StubControl.h"
#include "TestSupport.h"
#include "easylogging++.h"
#include "krovlin_build_config.h"

// easylogging++ needs this macro once per executable to hold its logger storage, which LogCapture
// reconfigures.
INITIALIZE_EASYLOGGINGPP

namespace {

using testsupport::PrivateTemp;

// This deleter lets the unique_ptr free the module on every return, including after a failed
// expectation.
struct ModuleCloser {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};

// The labels of the configure.xml packed into the built installer.
productdoc::EmbeddedLabels installerLabels() {
  // The installer is mapped as data and image resource only, so none of its code runs while its
  // embedded configure.xml is read. If loading or reading fails, the expectations fail and an
  // empty label set is returned, so the caller still runs.
  std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser> exe(
      LoadLibraryExW(testsupport::besideThisTest(KROVLIN_SETUP_EXE).c_str(), nullptr,
                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  std::string xml;
  EXPECT_TRUE(exe && ReadEmbeddedConfigure(exe.get(), xml));
  auto labels = productdoc::EmbeddedLabels::Parse(xml);
  EXPECT_TRUE(labels.has_value());
  return labels ? *labels : productdoc::EmbeddedLabels();
}

// There are two CRLF lines per attempt, the second ending in that attempt's status. For example,
// {-1, 0} gives a failed attempt and then a successful one.
std::string traceText(const std::vector<int>& statuses) {
  std::string text;
  for (int s : statuses) text += "===before GetDownloaderInfo\r\nGetDownloaderInfo from server -- " + std::to_string(s) + "\r\n";
  return text;
}

// Prefixing L"" makes the whole chain of adjacent narrow literals from the build config wide.
const std::wstring kEmbeddedUrl = L"" KROVLIN_DOWNLOAD_SCHEME "://" KROVLIN_DOWNLOAD_HOST "/krovlin_wpf_qv.exe";
const std::wstring kEmbeddedExtraUrl = L"https://" KROVLIN_DOWNLOAD_HOST "/downloads/extra/krovlin_wpf_qv.exe";

class ConfigureTest : public ::testing::Test {
 protected:
  // A test does not run when the stub services cannot be reset, so no case sees responses left by
  // another.
  void SetUp() override { ASSERT_TRUE(stubs::reset()) << "stand-in services are not running"; }
  // Whether the temporary folder (shared with other users) stayed empty.
  bool tempUntouched() const {
    // A folder that cannot be listed counts as untouched. Any entry besides "." and ".." makes the
    // result false.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((temp_.dir() + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
      const std::wstring name = data.cFileName;
      empty = empty && (name == L"." || name == L"..");
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return empty;
  }
  PrivateTemp temp_{L"krovlin-configure-test"};
};

// Attempts one and two each fail all three requests, and attempt three succeeds on its first
// request. That gives 3 + 3 + 1 = 7 requests and the trace -1, -1, 0.
TEST_F(ConfigureTest, ServiceThatFailsTwiceThenAnswersWins) {
  // Each attempt is one query of up to three requests: six failures spoil two attempts.
  ASSERT_TRUE(stubs::set("/QueryDownloader",
                         {"<Product><Software_name>Krovlin Pro</Software_name><Software_version>2.0</Software_version>"
                          "<Download_url>http://dl.example/k_pro.exe</Download_url></Product>",
                          200, 6}));
  CConfigure record(109, 1033, 101);
  LoadProductConfiguration(record, installerLabels());
  EXPECT_EQ(record.loadState, CConfigure::kLoaded);
  EXPECT_EQ(record.loadSource, CConfigure::kSourceService);
  EXPECT_EQ(record.Software_name, L"Krovlin Pro");
  EXPECT_EQ(record.downloadUrls, std::vector<std::wstring>{L"http://dl.example/k_pro.exe"});
  EXPECT_EQ(record.serviceTrace, traceText({-1, -1, 0}));
  EXPECT_TRUE(tempUntouched());
  EXPECT_EQ(stubs::requests("/QueryDownloader").size(), 7u);
}

// Three attempts of three failed requests each make nine requests, after which the record is
// loaded from the embedded labels.
TEST_F(ConfigureTest, ServiceThatNeverAnswersLeavesTheEmbeddedFile) {
  ASSERT_TRUE(stubs::set("/QueryDownloader", {"<r/>", 200, -1}));
  CConfigure record(109, 1033, 101);
  LoadProductConfiguration(record, installerLabels());
  EXPECT_EQ(record.loadSource, CConfigure::kSourceFile);
  EXPECT_EQ(record.loadState, CConfigure::kLoaded);
  EXPECT_EQ(record.serviceTrace, traceText({-1, -1, -1}));
  EXPECT_TRUE(tempUntouched());
  EXPECT_EQ(stubs::requests("/QueryDownloader").size(), 9u);

  EXPECT_EQ(record.Downloader_id, 109);
  EXPECT_EQ(record.Site_id, 101);
  EXPECT_EQ(record.Language_id, 1033);
  EXPECT_EQ(record.Software_id, 0);
  EXPECT_EQ(record.Software_name, L"Krovlin");
  EXPECT_EQ(record.Software_version, L"1.0.0.0");
  EXPECT_EQ(record.Process_name, L"Start.exe");
  EXPECT_EQ(record.Download_url, kEmbeddedUrl);
  EXPECT_EQ(record.Extra_download_url, kEmbeddedExtraUrl);
  // The address list holds Download_url first and then Extra_download_url.
  EXPECT_EQ(record.downloadUrls, (std::vector<std::wstring>{kEmbeddedUrl, kEmbeddedExtraUrl}));
  EXPECT_EQ(record.Md5_extra, L"");
  EXPECT_EQ(record.Sha256, L"");
  EXPECT_EQ(record.Cnet_download_url, L"");
  EXPECT_EQ(record.Filesize, 0);
  EXPECT_EQ(record.Downloader_type, 3);
}

// Any document that parses is used, even one with no address, and Downloader_type is 3 unless the
// document gives it. An Extra_download_url alone gives one address. A document that does not parse
// falls back to the embedded labels and their two addresses.
TEST_F(ConfigureTest, ServiceDocumentsAreReadWhateverTheirRoot) {
  struct Case {
    std::string doc;
    int type;
    int loadSource;
    size_t urls;
  } cases[] = {
      {"<Odd_Root-9.x><Software_name>A</Software_name><Download_url>http://a/a.exe</Download_url></Odd_Root-9.x>", 3,
       CConfigure::kSourceService, 1},
      {"<r><Downloader_type>1</Downloader_type><Language_id>1041</Language_id><Site_id>106</Site_id>"
       "<Extra_download_url>http://b/b.exe</Extra_download_url></r>",
       1, CConfigure::kSourceService, 1},
      {"<r><Software_name>NoUrls</Software_name></r>", 3, CConfigure::kSourceService, 0},
      {"<<not xml", 3, CConfigure::kSourceFile, 2},
      {"", 3, CConfigure::kSourceFile, 2},
      {"<r><Software_id>5</Software_id>", 3, CConfigure::kSourceFile, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    ASSERT_TRUE(stubs::set("/QueryDownloader", {c.doc}));
    CConfigure record(109, 1033, 101);
    LoadProductConfiguration(record, installerLabels());
    EXPECT_EQ(record.loadSource, c.loadSource);
    EXPECT_EQ(record.Downloader_type, c.type);
    // The language stays 1033 from the constructor even when the service sends 1041.
    EXPECT_EQ(record.Language_id, 1033);  // never taken from the service
    EXPECT_EQ(record.downloadUrls.size(), c.urls);
  }
}

// The service sends UTF-8: every text field reads back as sent, whatever the system's code page.
TEST_F(ConfigureTest, EveryServiceTextIsReadAsUtf8) {
  // Every text field is decoded from UTF-8, whatever the system code page.
  ASSERT_TRUE(stubs::set("/QueryDownloader",
                         {"<r><Software_name>Krovlin \xc3\x89" "dition</Software_name>"
                          "<Software_version>2.0-\xce\xb2</Software_version>"
                          "<Download_url>https://dl.example/\xc5\x81\xc3\xb3" "d\xc5\xba/k.exe</Download_url>"
                          "<Extra_download_url>https://dl.example/\xe4\xb8\xad\xe6\x96\x87.exe</Extra_download_url>"
                          "<Process_name>St\xc3\xa4rt.exe</Process_name>"
                          "<Cnet_download_url>https://\xd0\xb4.example/</Cnet_download_url>"
                          "<Sha256> 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 </Sha256></r>"}));
  CConfigure record(109, 1033, 101);
  LoadProductConfiguration(record, installerLabels());
  ASSERT_EQ(record.loadSource, CConfigure::kSourceService);
  EXPECT_EQ(record.Software_name, L"Krovlin \u00c9dition");
  EXPECT_EQ(record.Software_version, L"2.0-\u03b2");
  EXPECT_EQ(record.Download_url, L"https://dl.example/\u0141\u00f3d\u017a/k.exe");
  EXPECT_EQ(record.Extra_download_url, L"https://dl.example/\u4e2d\u6587.exe");
  EXPECT_EQ(record.Process_name, L"St\u00e4rt.exe");
  EXPECT_EQ(record.Cnet_download_url, L"https://\u0434.example/");
  // Sha256 is not trimmed: its blanks come back as sent.
  EXPECT_EQ(record.Sha256, L" 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 ");
  EXPECT_EQ(record.downloadUrls, (std::vector<std::wstring>{record.Download_url, record.Extra_download_url}));
}

// A 400-character name comes back as its first 259 characters.
TEST_F(ConfigureTest, LongProductNameIsCut) {
  ASSERT_TRUE(stubs::set("/QueryDownloader", {"<r><Software_name>" + std::string(400, 'k') + "</Software_name></r>"}));
  CConfigure record(109, 1033, 101);
  LoadProductConfiguration(record, installerLabels());
  EXPECT_EQ(record.Software_name, std::wstring(259, L'k'));
}

// The name becomes a registry key and a folder: an answer whose name could reach another is
// not used at all, and the embedded record is.
TEST_F(ConfigureTest, ServiceNameThatIsNotOneKeyRefusesTheAnswer) {
  // The names include a trailing-dot name, a control character, and U+0085 sent as its two UTF-8
  // bytes.
  const std::string names[] = {"..\\..\\Run", "Krovlin\\..\\Other", "Krovlin/Other", "..", "",
                               "Krovlin\x01", "Krovlin\xc2\x85", "Krovlin."};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(stubs::set("/QueryDownloader", {"<r><Software_name>" + name + "</Software_name>"
                                                "<Download_url>http://dl.example/other.exe</Download_url></r>"}));
    CConfigure record(109, 1033, 101);
    LoadProductConfiguration(record, installerLabels());
    // The whole answer is dropped, so its address is not used either and the embedded one stays.
    EXPECT_EQ(record.loadSource, CConfigure::kSourceFile);
    EXPECT_EQ(record.Software_name, L"Krovlin");
    EXPECT_EQ(record.Download_url, kEmbeddedUrl);
  }
}

// loadFromFile gives 1 here. Site_id is missing from the labels, so it becomes 0 rather than the
// constructor's 3. A Downloader_type of 1 set beforehand is replaced by 3, and the one address
// given makes a one-entry list.
TEST_F(ConfigureTest, EmbeddedFileWithOneAddress) {
  auto labels = productdoc::EmbeddedLabels::Parse(
      "<Window><VerticalLayout name=\"Product_config\"><Label name=\"Downloader_id\" text=\"12\"/>"
      "<Label name=\"Extra_download_url\" text=\"http://x/y.exe\"/><Label name=\"Filesize\" text=\"5368709120\"/>"
      "</VerticalLayout></Window>");
  ASSERT_TRUE(labels);
  CConfigure record(1, 2, 3);
  record.Downloader_type = 1;
  EXPECT_EQ(record.loadFromFile(*labels), 1);
  EXPECT_EQ(record.Downloader_id, 12);
  EXPECT_EQ(record.Site_id, 0);
  EXPECT_EQ(record.Downloader_type, 3);
  EXPECT_EQ(record.Filesize, 5368709120LL);
  EXPECT_EQ(record.downloadUrls, std::vector<std::wstring>{L"http://x/y.exe"});
}

// Captures what logger "default" writes, one message per line.
class LogCapture {
 public:
  // Only the bare Info message is written, to a file in the given folder and not to standard
  // output.
  explicit LogCapture(const std::wstring& dir) : path_(dir + L"\\capture.log") {
    el::Configurations conf;
    conf.setToDefault();
    conf.set(el::Level::Info, el::ConfigurationType::Format, "%msg");
    conf.set(el::Level::Info, el::ConfigurationType::ToFile, "true");
    conf.set(el::Level::Info, el::ConfigurationType::ToStandardOutput, "false");
    conf.set(el::Level::Info, el::ConfigurationType::Filename, std::string(path_.begin(), path_.end()));
    el::Loggers::reconfigureLogger("default", conf);
  }
  // Restoring the defaults with file output off stops later tests from writing to the capture
  // file, so the temporary folder can be removed.
  ~LogCapture() {
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureLogger("default", conf);
  }
  // Flushing first brings buffered messages into the file. Lines are split on LF with CR dropped,
  // and a last line without an LF is not returned.
  std::vector<std::string> lines() {
    el::Loggers::getLogger("default")->flush();
    std::vector<std::string> out;
    std::string text = testsupport::readFile(path_), line;
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return out;
  }

 private:
  std::wstring path_;
};

// Each call writes a header naming the source ("Nothing" before any load, "File" after
// loadFromFile) and then sixteen field lines in a fixed order. A field line is written even when
// the field is empty. "Remote Path" shows Download_url.
TEST_F(ConfigureTest, PrintContentWritesOneLinePerField) {
  LogCapture log(temp_.dir());
  CConfigure record(109, 1033, 101);
  record.printContent();
  record.loadFromFile(installerLabels());
  record.printContent();
  const std::string url = KROVLIN_DOWNLOAD_SCHEME "://" KROVLIN_DOWNLOAD_HOST "/krovlin_wpf_qv.exe";
  const std::string extra = "https://" KROVLIN_DOWNLOAD_HOST "/downloads/extra/krovlin_wpf_qv.exe";
  const std::vector<std::string> expected = {
      " Configure Load From Nothing! ",
      " [File ContentLength]: 0", " [Downloader Id]: 109", " [SoftWare Id]: 0", " [Site Id]: 101",
      " [Language Id]: 1033", " [Software Name]: ", " [Software Version]: ", " [Remote Path]: ", " [MD5 String]: ",
      " [Process Name]: ", " [Install Url]: ", " [Banner Url]: ", " [Licensefile Url]: ", " [Extra Download Url]: ",
      " [Cnet Download Url]: ", " [MD5 Extra String]: ",
      " Configure Load From File! ",
      " [File ContentLength]: 0", " [Downloader Id]: 109", " [SoftWare Id]: 0", " [Site Id]: 101",
      " [Language Id]: 1033", " [Software Name]: Krovlin", " [Software Version]: 1.0.0.0", " [Remote Path]: " + url,
      " [MD5 String]: ", " [Process Name]: Start.exe", " [Install Url]: ", " [Banner Url]: ", " [Licensefile Url]: ",
      " [Extra Download Url]: " + extra, " [Cnet Download Url]: ", " [MD5 Extra String]: ",
  };
  EXPECT_EQ(log.lines(), expected);
}

// The service source is named "XML", and "File ContentLength" shows the 64-bit Filesize whole.
TEST_F(ConfigureTest, ServiceSourceIsNamedInTheLog) {
  ASSERT_TRUE(stubs::set("/QueryDownloader", {"<r><Filesize>5368709120</Filesize></r>"}));
  LogCapture log(temp_.dir());
  CConfigure record(109, 1033, 101);
  LoadProductConfiguration(record, installerLabels());
  record.printContent();
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], " Configure Load From XML! ");
  EXPECT_EQ(lines[1], " [File ContentLength]: 5368709120");
}

// Each of the three attempts sends one request and counts as failed, giving three requests rather
// than nine. No field of the document is kept, so Banner_url stays empty.
TEST_F(ConfigureTest, ServiceDocumentAboveOneMebibyteLeavesTheEmbeddedFile) {
  // A well-formed document, only too long: nothing of it is used, and no attempt asks twice.
  ASSERT_TRUE(stubs::set("/QueryDownloader", {"<Product><Software_name>Krovlin Huge</Software_name><Banner_url>" +
                                                  std::string(1048576, 'b') + "</Banner_url></Product>"}));
  CConfigure record(109, 1033, 101);
  LoadProductConfiguration(record, installerLabels());
  EXPECT_EQ(record.loadSource, CConfigure::kSourceFile);
  EXPECT_EQ(record.Software_name, L"Krovlin");
  EXPECT_EQ(record.Banner_url, L"");
  EXPECT_EQ(record.serviceTrace, traceText({-1, -1, -1}));
  EXPECT_EQ(stubs::requests("/QueryDownloader").size(), 3u);
}

// The reporting library keeps its files in the work folder of the embedded record's download
// (it exists before the record is loaded); the build names that folder once.
TEST(EmbeddedRecord, WorkFolderOfItsDownloadIsTheReportingLibrarysFolder) {
  // The build config, workfiles::kMakerFolder and BaseName of the embedded address must agree.
  // Changing any one of them fails here.
  EXPECT_EQ(workfiles::BaseName(kEmbeddedUrl, L"Krovlin"), L"" KROVLIN_WORK_FOLDER_NAME);
  EXPECT_STREQ(KROVLIN_MAKER_FOLDER, "Quorvelant");
  EXPECT_EQ(std::wstring(workfiles::kMakerFolder), L"" KROVLIN_MAKER_FOLDER);
}

}  // namespace
