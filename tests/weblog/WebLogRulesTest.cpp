// Encoding and the requests to the reporting service, its bootstrap file and the geolocation
// service.
#include <gtest/gtest.h>

#include "ServiceRequests.h"
#include "UrlEncode.h"

namespace {

using namespace weblog;

TEST(UrlEncode, KeepsUnreservedEncodesEverythingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"Windows 10 64bit", "Windows+10+64bit"},
      {"[11~20s]", "%5B11~20s%5D"},
      {"a&b=c", "a%26b%3Dc"},
      {"+%/?#", "%2B%25%2F%3F%23"},
      {"\r\n\t", "%0D%0A%09"},
      {std::string("\0\x7f\x80\xff", 4), "%00%7F%80%FF"},
      {"\xe5\x85\x8b", "%E5%85%8B"},  // UTF-8 bytes one by one
  };
  // Each byte is handled on its own: A-Z, a-z, 0-9 and "-_.~" stay, a space becomes "+", and every
  // other byte becomes "%" with two upper-case hex digits. The NUL case is built with an explicit
  // length so the literal is not cut short.
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(ServiceRequests, NumbersArePaddedToEightCharacters) {
  EXPECT_EQ(PaddedNumber(42), "00000042");
  EXPECT_EQ(PaddedNumber(1), "00000001");
  // The minus sign counts toward the eight characters, and numbers longer than eight are kept
  // whole.
  EXPECT_EQ(PaddedNumber(-1), "-0000001");
  EXPECT_EQ(PaddedNumber(123456789), "123456789");
}

TEST(ServiceRequests, PathsJoinTheBaseWithOneSlash) {
  EXPECT_EQ(JoinServiceUrl("http://h:1/", "/QueryTools?x=1"), "http://h:1/QueryTools?x=1");
  EXPECT_EQ(JoinServiceUrl("http://h:1", "/QueryTools?x=1"), "http://h:1/QueryTools?x=1");
  // Any run of trailing slashes on the base collapses into the path's single leading slash.
  EXPECT_EQ(JoinServiceUrl("http://h/api//", "/QueryUser?guid=g"), "http://h/api/QueryUser?guid=g");
}

TEST(ServiceRequests, QueryUrlsCarryTheirKeysInOrder) {
  EXPECT_EQ(QueryDownloaderUrl("http://s/", 1033, 109, 101),
            "http://s/QueryDownloader?LanguageId=00001033&SoftWareID=00000109&SiteID=00000101");
  EXPECT_EQ(QueryToolsUrl("http://s/", 1033, 7), "http://s/QueryTools?LanguageId=00001033&SoftWareID=00000007");
  EXPECT_EQ(QueryUserUrl("http://s", "0A1B2C3D-0000-0001-0203-040506070809"),
            "http://s/QueryUser?guid=0A1B2C3D-0000-0001-0203-040506070809");
  // The guid is URL-encoded, so "&admin=1" stays inside the guid value.
  EXPECT_EQ(QueryUserUrl("http://s", "x&admin=1"), "http://s/QueryUser?guid=x%26admin%3D1");
}

TEST(ServiceRequests, UsageRecordIsEncodedAndLeavesUseTimeEmptyWhileZero) {
  UsageRecord r;
  r.userId = "1001";
  r.operationId = 10202;
  r.softwareId = 5;
  r.email = "a b@c";
  r.country = "United States";
  r.city = "New York";
  r.publicIp = "203.0.113.9";
  r.languageId = 1033;
  r.result = 1;
  r.siteId = 101;
  const std::string base = "http://s/AddUserLog?USER_ID=1001&OP_ID=00010202&SoftWareID=00000005&RegEmail=a+b%40c";
  // Fields that were never set still appear as keys: text ones empty, number ones as 00000000. A
  // zero use time gives "UseTime=" with no digits.
  EXPECT_EQ(AddUserLogUrl("http://s/", r),
            base + "&UseTime=&Location=United+States&City=New+York&OutIP=203.0.113.9&LanguageId=00001033"
                   "&Result=00000001&ResultData=&SiteID=00000101&CurVersion=&ActivityID=00000000&VersionID=00000000");
  r.useTimeSeconds = 37;
  // A nonzero use time is written plain, not padded: 37 gives "37".
  EXPECT_NE(AddUserLogUrl("http://s/", r).find("&UseTime=37&"), std::string::npos);
}

TEST(ServiceRequests, ReportContentCannotAddKeys) {
  TextReport t;
  t.userId = "1001";
  t.softwareId = 3;
  t.content = "disk full & retry=yes";
  t.uploadId = "u 1";
  // Empty Email and OutIP keys are still written, and the content's "&" and "=" become %26 and
  // %3D.
  EXPECT_EQ(ReportLogUrl("http://s/", t),
            "http://s/ReportLog?USER_ID=1001&SoftWareID=00000003&Email=&OutIP=&Content=disk+full+%26+retry%3Dyes"
            "&UploadID=u+1");
}

TEST(ServiceRequests, BootstrapBodyBecomesBaseUrlOnlyWhenItIsOneUrl) {
  struct Case {
    std::string body;
    std::optional<std::string> url;
  } cases[] = {
      {"http://svc.example/", "http://svc.example/"},
      {"https://svc.example/api\r\n", "https://svc.example/api"},
      {"  \thttp://svc.example:8080\n\n", "http://svc.example:8080"},
      {"", std::nullopt},
      {"<html>Not found</html>", std::nullopt},
      {"see http://svc.example/", std::nullopt},
      {"http://svc.example/ http://other/", std::nullopt},
      {"http://svc.example/\x01x", std::nullopt},
      {"http://svc.example/a\nhttp://b/", std::nullopt},
      {"ftp://svc.example/", std::nullopt},
      {"http://", std::nullopt},
      {"http:///path", std::nullopt},
      {"javascript:alert(1)//http", std::nullopt},
  };
  // Surrounding whitespace is trimmed. What remains must be one http or https URL with a host and
  // no control characters, and it is returned as given, trailing slash included. Any other text, a
  // second URL, another scheme or a missing host gives nullopt.
  for (const auto& c : cases) EXPECT_EQ(ServiceUrlFromBootstrap(c.body), c.url) << c.body;
}

// A release build takes a secure service address only: a plain one is refused, not kept.
TEST(ServiceRequests, HttpsOnlyBootstrapRefusesAPlainServiceAddress) {
  const struct {
    std::string body;
    std::optional<std::string> url;
  } cases[] = {
      {"https://svc.example/api\r\n", "https://svc.example/api"},
      {"http://svc.example/", std::nullopt},
      {"  http://svc.example:443\n", std::nullopt},
  };
  // With the second argument true, only https passes. Port 443 does not make a plain http address
  // acceptable.
  for (const auto& c : cases) EXPECT_EQ(ServiceUrlFromBootstrap(c.body, true), c.url) << c.body;
}

TEST(ServiceRequests, GeolocationFieldsComeFromTheirCommas) {
  const std::string line = "success,United States,US,NY,New York,New York City,10001,40.7,-74.0,203.0.113.9";
  // The line counts as a success when its first field is "success".
  EXPECT_TRUE(GeolocationSucceeded(line));
  GeoLocation g = ParseGeolocation(line);
  EXPECT_EQ(g.country, "United States");
  // Country is the second field and city the sixth. With the example line these are "United
  // States" and "New York City".
  EXPECT_EQ(g.city, "New York City");
  EXPECT_EQ(g.publicIp, "203.0.113.9");

  g = ParseGeolocation("success,Chile,CL,RM,Region,Santiago,,,,198.51.100.4\r\n");
  // The IP is the text after the last comma, with the trailing CR and LF removed.
  EXPECT_EQ(g.publicIp, "198.51.100.4");

  g = ParseGeolocation("success,Peru");  // too few commas
  EXPECT_EQ(g.country, "");
  EXPECT_EQ(g.city, "");
  // With too few fields, country and city stay empty, while the text after the only comma still
  // becomes the IP.
  EXPECT_EQ(g.publicIp, "Peru");

  g = ParseGeolocation("no commas");
  EXPECT_EQ(g.country, "");
  EXPECT_EQ(g.publicIp, "");
  EXPECT_FALSE(GeolocationSucceeded("fail,reserved range"));

  g = ParseGeolocation("success," + std::string(400, 'x') + ",a,b,c,d,e");
  // A longer country field is cut to 255 characters.
  EXPECT_EQ(g.country.size(), 255u);
}

TEST(ServiceRequests, GuidIsUpperCaseWithoutBraces) {
  const std::uint8_t tail[8] = {0xab, 0xcd, 0x01, 0x02, 0x03, 0x04, 0x05, 0xff};
  // The parts are zero-padded upper-case hex in groups of 8, 4 and 4. The eight tail bytes are
  // split into two bytes and six bytes, and no braces are added.
  EXPECT_EQ(FormatGuid(0x1a2b3c4d, 0x00ef, 0x1234, tail), "1A2B3C4D-00EF-1234-ABCD-0102030405FF");
}

}  // namespace
