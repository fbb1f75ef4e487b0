// Product record sources, work-file names and the custom dimensions.
#include <gtest/gtest.h>

#include "analytics/EventDimensions.h"
#include "product/ProductDocument.h"
#include "product/WorkFiles.h"

namespace {

// Each known site id maps to a fixed channel, and an unknown id (0, 107, -5) becomes its own
// number as text. Only site 106 reads the URL. A case-blind "_sarn" gives "Sarn" and is checked
// before "_pelko", so "k_pelko_x_sarn_y" gives "Sarn". "sarn-pelko_x" has neither word after an
// underscore and falls to "QVNET". Site 101 ignores the URL even when it holds "_sarn_".
TEST(Dimensions, SiteIdGivesTrafficTypeAndChannel) {
  struct Case {
    int site;
    std::string url, traffic, channel;
  } cases[] = {
      {101, "", "SEO", "QV"},
      {102, "", "SEO", "Mirquen"},
      {103, "", "SEO", "Brix"},
      {105, "", "SEO", "Dorp"},
      {111, "", "SEO", "Lumbrevia"},
      {114, "", "SEO", "ZQ"},
      {116, "", "PPC", "ZQNET"},
      {118, "", "SEO", "YOLM"},
      {123, "", "SEO", "Vesmin"},
      {0, "", "SEO", "0"},
      {107, "", "SEO", "107"},
      {-5, "", "SEO", "-5"},
      {106, "http://dl.example/krovlin_SARN_setup.exe", "PPC", "Sarn"},
      {106, "http://dl.example/krovlin_sarn.exe", "PPC", "Sarn"},
      {106, "http://dl.example/k_pelko_x_sarn_y.exe", "PPC", "Sarn"},
      {106, "http://dl.example/k_Pelko.exe", "PPC", "Pelko"},
      {106, "http://dl.example/sarn-pelko_x.exe", "PPC", "QVNET"},
      {106, "", "PPC", "QVNET"},
      {101, "http://dl.example/krovlin_sarn_.exe", "SEO", "QV"},
  };
  for (const auto& c : cases) {
    // The traffic type depends on the site alone, so only Channel is given the URL.
    EXPECT_EQ(eventdims::TrafficType(c.site), c.traffic) << c.site;
    EXPECT_EQ(eventdims::Channel(c.site, c.url), c.channel) << c.site << " " << c.url;
  }
}

// The four parameters always appear in this order (version, traffic type, channel, name). Empty
// inputs still produce every key, and site 0 still yields channel "0".
TEST(Dimensions, TextCarriesVersionTrafficChannelAndName) {
  EXPECT_EQ(eventdims::DimensionText("1.0.0.0", 101, "http://x/a.exe", "Krovlin"),
            "&cd1=1.0.0.0&cd2=SEO&cd3=QV&cd4=Krovlin");
  EXPECT_EQ(eventdims::DimensionText("", 0, "", ""), "&cd1=&cd2=SEO&cd3=0&cd4=");
}

// Buckets are ten seconds wide and include their upper bound, so 10 falls in [1~10s] and 11 opens
// [11~20s]. Zero alone reads "0s". For the largest uint32 the upper bound 4294967300 lies past the
// uint32 range, so that bound is not computed in 32 bits.
TEST(Dimensions, DownloadTimeBuckets) {
  struct Case {
    std::uint32_t s;
    std::string label;
  } cases[] = {{0, "0s"},          {1, "[1~10s]"},       {9, "[1~10s]"},        {10, "[1~10s]"},
               {11, "[11~20s]"},   {20, "[11~20s]"},     {25, "[21~30s]"},      {100, "[91~100s]"},
               {101, "[101~110s]"}, {4294967295u, "[4294967291~4294967300s]"}};
  for (const auto& c : cases) EXPECT_EQ(eventdims::DownloadTimeBucket(c.s), c.label) << c.s;
}

// The base name is the text after the last "/" up to its first dot, so "x.tar.gz" gives "x". The
// installer name instead drops only the last extension and appends the version, giving
// "x.tar3.exe". Without a "/" or without a dot, the base falls back to the product name.
// Backslashes and colons become "_" in the base, and the installer name also starts after a
// backslash: "a\b.exe" gives base "a_b" but "b1.0.exe".
TEST(WorkFiles, NamesFollowTheDownloadUrl) {
  struct Case {
    std::wstring url, name, version, base, installer;
  } cases[] = {
      {L"http://h/name.exe", L"Krovlin", L"1.0.0.0", L"name", L"name1.0.0.0.exe"},
      {L"http://h/dl/krovlin_wpf_qv.exe", L"Krovlin", L"2.1", L"krovlin_wpf_qv", L"krovlin_wpf_qv2.1.exe"},
      {L"krovlin.exe", L"Krovlin", L"1", L"Krovlin", L"krovlin1.exe"},            // no "/"
      {L"http://h/setup", L"Krovlin", L"1", L"Krovlin", L"setup1.exe"},           // no "." after the "/"
      {L"http://h/a\\b.exe", L"Krovlin", L"1.0", L"a_b", L"b1.0.exe"},            // stays one folder
      {L"http://h/x.tar.gz", L"K", L"3", L"x", L"x.tar3.exe"},
      {L"http://h/C:evil.exe", L"K", L"1", L"C_evil", L"C_evil1.exe"},
      {L"", L"..", L"1", L"_", L"1.exe"},                                          // never a folder above
      {L"http://h/noext", L"..\\..\\Windows", L"1", L".._.._Windows", L"noext1.exe"},
  };
  for (const auto& c : cases) {
    // The wide URL is narrowed only to print it with a failure.
    EXPECT_EQ(workfiles::BaseName(c.url, c.name), c.base) << std::string(c.url.begin(), c.url.end());
    EXPECT_EQ(workfiles::InstallerFileName(c.url, c.version), c.installer);
  }
}

// The maker folder is put between the root and the cleaned name, and a trailing backslash on the
// root is not doubled. The log path is the installer file name plus ".log" inside the work folder.
TEST(WorkFiles, FolderAndLogPath) {
  const std::wstring folder = workfiles::WorkFolder(L"C:\\ProgramData", L"name");
  EXPECT_EQ(folder, L"C:\\ProgramData\\Quorvelant\\name");
  EXPECT_EQ(workfiles::WorkFolder(L"C:\\ProgramData\\", L"name"), L"C:\\ProgramData\\Quorvelant\\name");
  EXPECT_EQ(workfiles::LogFilePath(folder, L"name1.0.0.0.exe"), L"C:\\ProgramData\\Quorvelant\\name\\name1.0.0.0.exe.log");
  // Never the maker folder itself, never a folder above it.
  EXPECT_EQ(workfiles::WorkFolder(L"C:\\ProgramData\\", L""), L"C:\\ProgramData\\Quorvelant\\_");
  EXPECT_EQ(workfiles::WorkFolder(L"C:\\ProgramData", L".."), L"C:\\ProgramData\\Quorvelant\\_");
  // Non-ASCII roots and names pass through unchanged.
  EXPECT_EQ(workfiles::WorkFolder(L"D:\\Données Łódź", L"Дмитрий 名前"), L"D:\\Données Łódź\\Quorvelant\\Дмитрий 名前");
}

// Separators, colons, control characters and ?*|<>" each become one "_", so "x?*|<>\"" keeps its
// length. Trailing dots and blanks are removed, and a name left empty or made only of dots becomes
// "_". A device name such as CON, NUL, Com1 or LPT9 gets a leading "_" in any case and even with
// an extension. Longer words like CONSOLE or COM10 stay as they are.
TEST(WorkFiles, SafeFileComponentKeepsOneHarmlessName) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"krovlin_wpf_qv", L"krovlin_wpf_qv"},
      {L"Programy Łódź Дмитрий 名前", L"Programy Łódź Дмитрий 名前"},  // any script stays
      {L"..", L"_"},
      {L".", L"_"},
      {L"...", L"_"},            // Windows would drop the dots: the folder above
      {L"", L"_"},
      {L"  ", L"_"},
      {L"a/b", L"a_b"},
      {L"..\\..\\Windows", L".._.._Windows"},
      {L"C:evil", L"C_evil"},
      {L"\\\\server\\share", L"__server_share"},
      {L"name. . ", L"name"},    // trailing dots and blanks go, as Windows would drop them
      {L"a\tb\nc", L"a_b_c"},
      {L"x?*|<>\"", L"x______"},
      {L"CON", L"_CON"},
      {L"nul.exe", L"_nul.exe"},
      {L"Com1", L"_Com1"},
      {L"LPT9.log", L"_LPT9.log"},
      {L"CONSOLE", L"CONSOLE"},
      {L"COM10", L"COM10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workfiles::SafeFileComponent(c.in), c.out) << std::string(c.in.begin(), c.in.end());
  }
}

// The product's name from the service becomes a registry key and a folder name as it is.
TEST(WorkFiles, PlainNamesAreOneKeyOrFolder) {
  // Unlike SafeFileComponent, this check refuses rather than repairs. It refuses empty or dot-only
  // names, any "..", "\\", "/" or ":", a trailing blank or dot, control characters including NUL,
  // 0x7F and 0x85, wildcards and device names. Inner dots, braces, blanks and any script pass.
  struct Case {
    std::wstring name;
    bool plain;
  } cases[] = {
      {L"Krovlin", true},
      {L"Krovlin Pro 2.0", true},
      {L"Programy Łódź Дмитрий 名前", true},
      {L"{Krovlin}_is1", true},
      {L"a.b", true},
      {L"", false},
      {L"..", false},
      {L".", false},
      {L"a..b", false},
      {L"..\\Run", false},
      {L"Krovlin\\..\\..\\Run", false},
      {L"Microsoft\\Windows", false},
      {L"a/b", false},
      {L"C:evil", false},
      {L"name ", false},   // Windows drops the blank: another folder
      {L"name.", false},
      {L"a\tb", false},
      {L"a\nb", false},
      {std::wstring(L"a\0b", 3), false},
      {L"a\x7f", false},
      {L"a\x85", false},
      {L"x?", false},
      {L"NUL", false},
      {L"com1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workfiles::IsPlainName(c.name), c.plain) << std::string(c.name.begin(), c.name.end());
  }
}

using productdoc::ParseServiceDocument;
using productdoc::ServiceDocument;

// The root element's name is not checked and unknown elements are skipped. An empty element such
// as <Md5/> sets its field to "". An element that is absent leaves its optional unset. Filesize
// holds more than 32 bits, and the UTF-8 bytes of the name come through as bytes.
TEST(ServiceDocument, AnyRootNameSetsTheNamedFields) {
  ServiceDocument d;
  ASSERT_TRUE(ParseServiceDocument(
      "<?xml version=\"1.0\"?><whatever><Downloader_id>12</Downloader_id><Software_id>7</Software_id>"
      "<Site_id>106</Site_id><Language_id>1041</Language_id><Downloader_type>1</Downloader_type>"
      "<Filesize>5368709120</Filesize><Software_name>Krovlin \xc3\xa9</Software_name>"
      "<Software_version>2.0</Software_version><Download_url>http://h/k.exe</Download_url>"
      "<Md5/><Unknown>x</Unknown><Extra_download_url></Extra_download_url>"
      "<Sha256>9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08</Sha256></whatever>",
      d));
  EXPECT_EQ(d.Downloader_id, 12);
  EXPECT_EQ(d.Software_id, 7);
  EXPECT_EQ(d.Site_id, 106);
  EXPECT_EQ(d.Downloader_type, 1);
  EXPECT_EQ(d.Filesize, 5368709120LL);
  EXPECT_EQ(d.Software_name, "Krovlin \xc3\xa9");
  EXPECT_EQ(d.Software_version, "2.0");
  EXPECT_EQ(d.Download_url, "http://h/k.exe");
  EXPECT_EQ(d.Md5, "");
  EXPECT_EQ(d.Extra_download_url, "");
  EXPECT_EQ(d.Sha256, "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
  EXPECT_FALSE(d.Process_name.has_value());
  EXPECT_FALSE(d.Cnet_download_url.has_value());
  EXPECT_FALSE(d.Md5_extra.has_value());
}

// An integer field takes its leading digits, so "42x" gives 42. Text that starts with no digit, or
// an empty element, leaves the field unset rather than zero.
TEST(ServiceDocument, NumbersThatDoNotStartWithAnIntegerAreIgnored) {
  ServiceDocument d;
  ASSERT_TRUE(ParseServiceDocument("<r><Site_id>abc</Site_id><Software_id>42x</Software_id><Filesize/></r>", d));
  EXPECT_FALSE(d.Site_id.has_value());
  EXPECT_EQ(d.Software_id, 42);
  EXPECT_FALSE(d.Filesize.has_value());
  EXPECT_FALSE(d.Downloader_type.has_value());
}

// The deep case is balanced, well-formed XML, so it is refused for its nesting depth alone. The
// explicit length 8 keeps the NUL inside the root. A lone comment or declaration has no element,
// so it is refused as well.
TEST(ServiceDocument, MalformedAnswersAreNotLoaded) {
  const std::string nested = std::string(100000, '<') + "a";
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  for (int i = 0; i < 20000; ++i) deep += "</a>";
  const std::string cases[] = {
      "", "   ", "not xml at all", "<r><Software_id>1</Software_id>", "<!-- only a comment -->",
      "<?xml version=\"1.0\"?>", "<a></b>", std::string("<r>\0</r>", 8), nested, deep,
  };
  for (const auto& text : cases) {
    ServiceDocument d;
    EXPECT_FALSE(ParseServiceDocument(text, d)) << text.substr(0, 40);
  }
}

// Labels are found by their name attribute at any depth, including inside the HorizontalLayout.
// The first of two equal names wins, and text is kept verbatim with its leading blank. A label
// without a text attribute still reads as "".
TEST(EmbeddedLabels, ReadsLabelTextsByName) {
  auto labels = productdoc::EmbeddedLabels::Parse(
      "<Window><VerticalLayout name=\"Product_config\"><Label name=\"Downloader_id\" text=\" 109\"/>"
      "<Label name=\"Md5\" text=\"\"/><Label name=\"Cnet_download_url\"/>"
      "<HorizontalLayout><Label name=\"Software_name\" text=\"Krovlin\"/></HorizontalLayout>"
      "<Label name=\"Software_name\" text=\"second\"/></VerticalLayout></Window>");
  ASSERT_TRUE(labels.has_value());
  EXPECT_EQ(labels->text("Downloader_id"), " 109");
  EXPECT_EQ(labels->text("Software_name"), "Krovlin");
  EXPECT_TRUE(labels->has("Md5"));
  EXPECT_EQ(labels->text("Md5"), "");
  EXPECT_EQ(labels->text("Cnet_download_url"), "");
  EXPECT_FALSE(labels->has("Md5_extra"));
  // An unclosed document yields no label set at all.
  EXPECT_FALSE(productdoc::EmbeddedLabels::Parse("<Window>").has_value());
}

// Leading blanks are skipped and a sign must touch the digits, so " - 3" gives 0. Reading stops at
// the first non-digit, no digits give 0, and a value past 32 bits is clamped to 2147483647.
// LeadingInt64 keeps such values whole.
TEST(EmbeddedLabels, NumbersReadLikeTheirLeadingDigits) {
  struct Case {
    std::string text;
    std::int64_t value;
  } cases[] = {{"109", 109}, {"  1033", 1033}, {"12abc", 12}, {"abc", 0}, {"", 0},
               {"-7", -7},   {"+8", 8},        {" - 3", 0},   {"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(productdoc::LeadingInt32(c.text), c.value) << c.text;
  EXPECT_EQ(productdoc::LeadingInt64("5368709120"), 5368709120LL);
  EXPECT_EQ(productdoc::LeadingInt64(""), 0);
}

}  // namespace
