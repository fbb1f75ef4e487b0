// Reading answers, the log texts of libcurl failures, the address rule and UTF-8 conversions.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/CLibcurlTool.h"
#include "EngineTestSupport.h"
#include "engine/FuntionImpl_Url.h"
#include "engine/HttpHeaders.h"
#include "platform/Proxy.h"
#include "platform/Utf8.h"

namespace {

struct LengthCase {
  const char* name;
  const char* headers;
  int64_t length;
};

// The cases pin down the rules: a Content-Range total wins over Content-Length, field names match
// without letter case but only as a whole name at the start of a line, only the last answer of a
// chain (redirect, 100 Continue) is read, and an unreadable, overflowing or "*" total gives 0. For
// example, "bytes 0-99/5000" beside "Content-Length: 100" gives 5000. In "slash only after
// Server", the range has no slash, so the "/" in the next field's "a/9" must not be taken as a
// total.
TEST(HttpHeaders, ContentLengthFromTheProbeAnswer) {
  const LengthCase cases[] = {
      {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 12345\r\n\r\n", 12345},
      {"range total wins", "HTTP/1.1 206\r\nContent-Length: 100\r\nContent-Range: bytes 0-99/5000\r\n\r\n", 5000},
      {"range before Server", "HTTP/1.1 206\r\nContent-Range: bytes */777\r\nServer: x/1\r\n\r\n", 777},
      {"slash only after Server", "HTTP/1.1 206\r\nContent-Range: bytes\r\nServer: a/9\r\n\r\n", 0},
      {"none", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", 0},
      {"unreadable", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", 0},
      {"beyond 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 0},
      {"4 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", 4294967296LL},
      {"lower-case names", "HTTP/2 200\r\ncontent-length: 3000000\r\n\r\n", 3000000},
      {"lower-case range", "HTTP/2 206\r\ncontent-range: bytes 0-0/4321\r\ncontent-length: 1\r\n\r\n", 4321},
      {"name inside another name", "HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n", 0},
      {"name inside a value", "HTTP/1.1 200 OK\r\nX-Note: Content-Length: 5\r\n\r\n", 0},
      {"only the last answer counts",
       "HTTP/1.1 302 Found\r\nContent-Length: 30\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 0},
      {"the last answer's length",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 77\r\n\r\n", 77},
      {"unknown range total", "HTTP/1.1 206\r\nContent-Range: bytes 0-0/*\r\nContent-Length: 1\r\n\r\n", 0},
  };
  // The case name streamed after the check tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(http_headers::contentLength(c.headers), c.length) << c.name;
}

// status reads the code of the last status line, whose version may be in lower case; input with no
// status line, or a version with no code, gives 0.
TEST(HttpHeaders, StatusOfTheLastAnswer) {
  const struct {
    const char* headers;
    long status;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 200},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 35\r\n\r\n", 404},
      {"HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/1.1 206 Partial\r\n\r\n", 206},
      {"HTTP/1.0 200 Connection established\r\n\r\nhttp/1.1 503 Busy\r\n\r\n", 503},
      {"Content-Length: 5\r\n", 0},
      {"", 0},
      {"HTTP/1.1\r\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(http_headers::status(c.headers), c.status) << c.headers;
}

TEST(HttpHeaders, LocationOnlyFromARedirectAndItsOwnField) {
  const struct {
    const char* name;
    const char* headers;
    // location must return true only when the last answer is a redirect with a non-empty Location
    // field of its own, so Content-Location never counts.
    const char* location;  // null: no redirect
  } cases[] = {
      {"302", "HTTP/1.1 302 Found\r\nLocation: http://h:1/a?b=1\r\n\r\n", "http://h:1/a?b=1"},
      {"lower-case name", "HTTP/2 301\r\nlocation: /x\r\n\r\n", "/x"},
      {"Content-Location of a 200", "HTTP/1.1 200 OK\r\nContent-Location: /other\r\n\r\n", nullptr},
      {"Content-Location of a 302", "HTTP/1.1 302 Found\r\nContent-Location: /other\r\n\r\n", nullptr},
      {"Location of a 200", "HTTP/1.1 200 OK\r\nLocation: /x\r\n\r\n", nullptr},
      {"redirect answered already",
       "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", nullptr},
      {"empty Location", "HTTP/1.1 302 Found\r\nLocation: \r\n\r\n", nullptr},
  };
  for (const auto& c : cases) {
    std::string v;
    EXPECT_EQ(http_headers::location(c.headers, &v), c.location != nullptr) << c.name;
    // The value is only checked where a redirect is expected, since v is left unspecified
    // otherwise.
    if (c.location) {
      EXPECT_EQ(v, c.location) << c.name;
    }
  }
  // scheme is returned in lower case, and a relative reference has none.
  EXPECT_EQ(http_headers::scheme("HTTPS://h/x"), "https");
  EXPECT_EQ(http_headers::scheme("/relative"), "");

  // The base has a query and two folders, so resolving relative references drops the query and the
  // last segment: "../up.bin" from /dir/sub/ lands in /dir/up.bin.
  const char* base = "http://127.0.0.1:8080/dir/sub/file.bin?q=1";
  EXPECT_EQ(http_headers::resolve(base, "http://other/x"), "http://other/x");
  EXPECT_EQ(http_headers::resolve(base, "/root.bin"), "http://127.0.0.1:8080/root.bin");
  EXPECT_EQ(http_headers::resolve(base, "../up.bin"), "http://127.0.0.1:8080/dir/up.bin");
  EXPECT_EQ(http_headers::resolve(base, "same.bin"), "http://127.0.0.1:8080/dir/sub/same.bin");
}

TEST(HttpHeaders, SegmentAnswerLines) {
  // Lines are fed one at a time with their own lengths. The 100 Continue and its blank line are
  // replaced by the 206 answer, whose "bytes 1048576-2097151/5000000" gives the start and total
  // checked below.
  http_headers::Response r;
  const char* lines[] = {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 206 Partial Content\r\n",
                         "content-range: bytes 1048576-2097151/5000000\r\n", "Retry-After: 7\r\n"};
  for (const char* l : lines) r.addLine(l, std::strlen(l));
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.rangeStart, 1048576);
  EXPECT_EQ(r.rangeTotal, 5000000);
  EXPECT_EQ(r.retryAfter, "7");
  const char* next = "HTTP/1.1 200 OK\r\n";  // a new answer forgets the old one
  r.addLine(next, std::strlen(next));
  EXPECT_EQ(r.status, 200);
  // -1 marks an answer without a Content-Range.
  EXPECT_EQ(r.rangeStart, -1);
  EXPECT_EQ(r.rangeTotal, -1);
}

// What tells two versions of the file apart, and whether an answer's body is the file's bytes.
TEST(HttpHeaders, ValidatorsAndEncodingOfAnAnswer) {
  http_headers::Response r;
  // The ETag's field name is in lower case and its value has spaces around it, which must be
  // trimmed away.
  const char* lines[] = {"HTTP/1.1 206 Partial Content\r\n", "etag:  \"v2\" \r\n",
                         "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT\r\n", "Content-Encoding: gzip\r\n"};
  for (const char* l : lines) r.addLine(l, std::strlen(l));
  EXPECT_EQ(r.etag, "\"v2\"");
  EXPECT_EQ(r.lastModified, "Tue, 15 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(r.contentEncoding, "gzip");
  // identityEncoded is false for gzip, true with no Content-Encoding, and "Identity" matches
  // without letter case.
  EXPECT_FALSE(r.identityEncoded());
  EXPECT_EQ(r.validator().ifRange(), "\"v2\"");
  const char* next = "HTTP/1.1 200 OK\r\n";
  r.addLine(next, std::strlen(next));
  EXPECT_TRUE(r.etag.empty());
  EXPECT_TRUE(r.identityEncoded());
  const char* identity = "Content-Encoding: Identity\r\n";
  r.addLine(identity, std::strlen(identity));
  EXPECT_TRUE(r.identityEncoded());

  using http_headers::Validator;
  const std::string lm1 = "Tue, 15 Dec 2026 10:00:00 GMT";
  const std::string lm2 = "Wed, 16 Dec 2026 10:00:00 GMT";
  // A weak ETag may not go into If-Range: the Last-Modified stands in for it.
  EXPECT_EQ(Validator::of("W/\"a\"", lm1).etag, "");
  EXPECT_EQ(Validator::of("W/\"a\"", lm1).ifRange(), lm1);
  // An unquoted ETag is dropped as well.
  EXPECT_EQ(Validator::of("unquoted", "").etag, "");
  // With the weak ETag dropped and no Last-Modified, nothing is left to send in If-Range.
  EXPECT_TRUE(Validator::of("W/\"a\"", "").empty());
  EXPECT_EQ(Validator::of("\"a\"", lm1).describe(), "ETag \"a\"");
  EXPECT_EQ(Validator::of("", lm1).describe(), "Last-Modified " + lm1);
  EXPECT_EQ(Validator().describe(), "none");

  // same and other are not opposites: when the two sides cannot be compared, both are false.
  struct Case {
    const char* name;
    Validator stored, now;
    bool same;   // a stored download of `stored` resumes against `now`
    bool other;  // an answer carrying `now` is refused as another version of `stored`
  };
  // With ETags on both sides the ETag decides, so the first case is the same version despite other
  // Last-Modified dates. When only one side has validators, or only one has an ETag, the answer
  // neither resumes nor is refused. With none on either side, the stored download still resumes.
  const Case cases[] = {
      {"same ETag", {"\"a\"", lm1}, {"\"a\"", lm2}, true, false},
      {"other ETag", {"\"a\"", lm1}, {"\"b\"", lm1}, false, true},
      {"same Last-Modified, no ETag", {"", lm1}, {"", lm1}, true, false},
      {"other Last-Modified, no ETag", {"", lm1}, {"", lm2}, false, true},
      {"ETag only now", {"", lm1}, {"\"a\"", lm1}, false, false},
      {"answer without validators", {"\"a\"", lm1}, {"", ""}, false, false},
      {"older file without validators", {"", ""}, {"\"a\"", lm1}, false, false},
      {"none on either side", {"", ""}, {"", ""}, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http_headers::sameVersion(c.stored, c.now), c.same) << c.name;
    EXPECT_EQ(http_headers::otherVersion(c.stored, c.now), c.other) << c.name;
  }
}

// retryAfterMs(value, floor, ceiling) turns seconds into milliseconds and keeps them between the
// bounds: "5" gives 5000, while "86400" would be 86400000 and is cut to 20000. An empty, zero,
// unreadable or past value gives the floor, and a date far ahead gives the ceiling.
TEST(HttpHeaders, RetryAfterIsBounded) {
  EXPECT_EQ(http_headers::retryAfterMs("", 1000, 20000), 1000u);
  EXPECT_EQ(http_headers::retryAfterMs("0", 1000, 20000), 1000u);
  EXPECT_EQ(http_headers::retryAfterMs("5", 1000, 20000), 5000u);
  EXPECT_EQ(http_headers::retryAfterMs("86400", 1000, 20000), 20000u);
  EXPECT_EQ(http_headers::retryAfterMs("Wed, 21 Oct 2015 07:28:00 GMT", 1000, 20000), 1000u);  // past
  EXPECT_EQ(http_headers::retryAfterMs("Fri, 01 Jan 2100 00:00:00 GMT", 1000, 20000), 20000u);
  EXPECT_EQ(http_headers::retryAfterMs("soon", 1000, 20000), 1000u);
}

TEST(HttpHeaders, TokensCompareWithoutLetterCase) {
  const struct {
    const char* value;
    bool bytes;
  } cases[] = {{"bytes", true}, {"Bytes", true}, {"BYTES", true}, {"byte", false}, {"bytess", false}, {"", false},
               {"none", false}};
  // Only the whole token matches, so both the shorter "byte" and the longer "bytess" fail, and so
  // does the empty value.
  for (const auto& c : cases) EXPECT_EQ(http_headers::sameToken(c.value, "bytes"), c.bytes) << c.value;
}

TEST(FigureError, LogsTheTextOfEachCode) {
  struct Case {
    CURLcode code;
    const char* text;
  };
  // Each code must log exactly one line, starting with a space. A code with no text of its own
  // falls back to a line that carries its number, as 19 does here.
  const Case cases[] = {
      {CURLE_COULDNT_CONNECT, " Curl Connect Server Error"},
      {CURLE_OPERATION_TIMEDOUT, " Curl Time out"},
      {CURLE_NOT_BUILT_IN, " libcurl InitFailed\xa3\xacPlease Try again!"},
      {CURLE_WRITE_ERROR, " \xbd\xd3\xca\xd5\xca\xfd\xbe\xdd\xb4\xed\xce\xf3"},
      {CURLE_FTP_WEIRD_227_FORMAT, " Curl unknow error!"},
      {static_cast<CURLcode>(19), " Curl Else Error: 19"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so lines() holds only that case's output.
    enginetest::LogCapture log;
    CLibcurlTool::figureError(c.code);
    ASSERT_EQ(log.lines().size(), 1u) << c.code;
    EXPECT_EQ(log.lines()[0], c.text) << c.code;
  }
}

TEST(IsCdnUrl, CdnOrDlAnywhereWithExactCase) {
  struct Case {
    const char* url;
    bool cdn;
  };
  // The expected results follow the rule in the test's name: "cdn" or "dl." anywhere in the
  // address, in exact letter case. So "download" does not match, and an upper-case "CDN" does not
  // match either.
  const Case cases[] = {
      {"https://cdn.quorvelant.example/krovlin.exe", true},
      {"https://download.quorvelant.example/files/setup_dl.exe", true},  // "dl." in the path
      {"https://download.quorvelant.example/krovlin.exe", false},
      {"https://CDN.quorvelant.example/krovlin.exe", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FuntionImpl::IsCdnUrl(std::string(c.url)), c.cdn) << c.url;
    // The wide-string overload must give the same answer as the narrow one for the same address.
    EXPECT_EQ(FuntionImpl::IsCdnUrl(qv::platform::fromUtf8(c.url)), c.cdn) << c.url;
  }
}

TEST(Utf8, RoundTripsEveryScriptAndReplacesBrokenInput) {
  // The path mixes letters of several scripts with one code point above U+FFFF, which must survive
  // both conversions unchanged.
  const std::wstring text = L"C:\\Users\\\u0410\u043d\u043d\u0430\\\u4e0b\u8f7d\\\U0001F600.exe";
  EXPECT_EQ(qv::platform::fromUtf8(qv::platform::toUtf8(text)), text);
  EXPECT_EQ(qv::platform::toUtf8(L"\u00e9"), "\xc3\xa9");
  // Each byte that cannot start or continue a sequence becomes one U+FFFD. A sequence cut short or
  // written overlong yields one U+FFFD per byte, not one for the whole sequence.
  EXPECT_EQ(qv::platform::fromUtf8("a\xff" "b"), L"a\uFFFDb");
  EXPECT_EQ(qv::platform::fromUtf8("\xe4\xb8"), L"\uFFFD\uFFFD");  // cut short
  EXPECT_EQ(qv::platform::fromUtf8("\xc0\xaf"), L"\uFFFD\uFFFD");  // overlong
}

}  // namespace

namespace {

TEST(ProxyRules, TheSystemSettingNamesOneProxyPerAddress) {
  namespace rules = qv::platform::proxy_rules;
  struct Case {
    const char* list;
    const char* bypass;
    const char* url;
    const char* proxy;
  };
  const Case cases[] = {
      {"proxy.corp:8080", "", "https://dl.quorvelant.example/k.exe", "proxy.corp:8080"},
      {"http=h:1;https=s:2", "", "https://dl.quorvelant.example/k.exe", "s:2"},
      {"http=h:1;https=s:2", "", "http://dl.quorvelant.example/k.exe", "h:1"},
      {"http=h:1", "", "https://dl.quorvelant.example/k.exe", ""},  // no entry for https: direct
      {"socks=k:1080", "", "http://a.example/", "socks4://k:1080"},
      {"proxy.corp:8080", "*.quorvelant.example;10.*", "https://dl.QUORVELANT.example/k.exe", ""},
      {"proxy.corp:8080", "10.*", "http://10.1.2.3:8000/k.exe", ""},
      {"proxy.corp:8080", "<local>", "http://intranet/k.exe", ""},
      {"proxy.corp:8080", "<local>", "http://dl.quorvelant.example/k.exe", "proxy.corp:8080"},
      {"proxy.corp:8080", "127.0.0.1:8000", "http://127.0.0.1:8000/k.exe", ""},
      {"", "", "http://a.example/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::pick(c.list, c.bypass, c.url), c.proxy) << c.list << " " << c.url;
  // first returns the first entry of a semicolon list without the spaces that follow the
  // semicolon, and "" for an empty list.
  EXPECT_EQ(rules::first("p1:80; p2:81"), "p1:80");
  EXPECT_EQ(rules::first(""), "");
}

}  // namespace
