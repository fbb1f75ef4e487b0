/*
 * Table-driven checks of the rules behind choosing and trusting a download source: the fallback
 * address after a too-many-requests answer, reading an average from ping output in several display
 * languages, which hosts may be pinged, the registry failure counter, the address taken from a
 * product page, which schemes an address may use, and which measured address wins. Each test feeds
 * fixed inputs to one or two functions and compares exact results, so a changed rule shows up as a
 * failing case together with its input.
 */
#include "install/SourceSelectionRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace installrules;

// The result is the first entry that differs from the used address, wherever the used one sits: in
// the second case it comes second and the other entry is still returned. A list holding only
// copies of the used address, or nothing at all, yields no address.
TEST(NextAddress, FirstOtherAddressOrNone) {
  struct Case {
    std::vector<std::wstring> list;
    std::wstring used;
    std::optional<std::wstring> expected;
  };
  const Case cases[] = {
      {{L"http://cdn.a/x.exe", L"http://b/x.exe"}, L"http://cdn.a/x.exe", L"http://b/x.exe"},
      {{L"http://b/x.exe", L"http://cdn.a/x.exe"}, L"http://cdn.a/x.exe", L"http://b/x.exe"},
      {{L"http://cdn.a/x.exe"}, L"http://cdn.a/x.exe", std::nullopt},
      {{L"http://cdn.a/x.exe", L"http://cdn.a/x.exe"}, L"http://cdn.a/x.exe", std::nullopt},
      {{}, L"http://cdn.a/x.exe", std::nullopt},
      // Exact comparison: another letter case is another address.
      {{L"http://CDN.a/x.exe"}, L"http://cdn.a/x.exe", L"http://CDN.a/x.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(NextAddressAfterTooManyRequests(c.list, c.used), c.expected);
}

// Canned outputs of the system ping in several display languages (the Russian one in its
// console code page 866, the Chinese one in 936, the Japanese one in 932).
TEST(PingOutput, AverageInEveryLanguage) {
  const struct {
    const char* name;
    std::string text;
    // The expected average in whole milliseconds; -2 marks output with no reply time at all (timed
    // out, unknown host, empty text).
    int expected;
  } cases[] = {
      {"english",
       "\r\nPinging dl.example [10.0.0.5] with 32 bytes of data:\r\n"
       "Reply from 10.0.0.5: bytes=32 time=14ms TTL=52\r\nReply from 10.0.0.5: bytes=32 time=16ms TTL=52\r\n"
       "Reply from 10.0.0.5: bytes=32 time=15ms TTL=52\r\nReply from 10.0.0.5: bytes=32 time=17ms TTL=52\r\n\r\n"
       "Ping statistics for 10.0.0.5:\r\n    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),\r\n"
       "Approximate round trip times in milli-seconds:\r\n    Minimum = 14ms, Maximum = 17ms, Average = 15ms\r\n",
       15},
      {"german",
       "Ping wird ausgef\x81hrt f\x81r 10.0.0.5 mit 32 Bytes Daten:\r\n"
       "Antwort von 10.0.0.5: Bytes=32 Zeit=20ms TTL=64\r\nAntwort von 10.0.0.5: Bytes=32 Zeit=22ms TTL=64\r\n\r\n"
       "Ping-Statistik f\x81r 10.0.0.5:\r\n    Pakete: Gesendet = 2, Empfangen = 2, Verloren = 0\r\n    (0% Verlust),\r\n"
       "Ca. Zeitangaben in Millisek.:\r\n    Minimum = 20ms, Maximum = 22ms, Mittelwert = 21ms\r\n",
       21},
      {"french",
       "Envoi d'une requ\x88te 'Ping'  10.0.0.5 avec 32 octets de donn\x82" "es :\r\n"
       "R\x82ponse de 10.0.0.5 : octets=32 temps=30 ms TTL=57\r\nR\x82ponse de 10.0.0.5 : octets=32 temps=34 ms TTL=57\r\n\r\n"
       "Statistiques Ping pour 10.0.0.5:\r\n    Paquets : envoy\x82s = 2, re\x87us = 2, perdus = 0 (perte 0%),\r\n"
       "Dur\x82" "e approximative des boucles en millisecondes :\r\n    Minimum = 30ms, Maximum = 34ms, Moyenne = 32ms\r\n",
       32},
      {"russian",
       "\x8e\xa1\xac\xa5\xad \xaf\xa0\xaa\xa5\xe2\xa0\xac\xa8 \xe1 10.0.0.5 \xe1 32 \xa1\xa0\xa9\xe2\xa0\xac\xa8:\r\n"
       "\x8e\xe2\xa2\xa5\xe2 \xae\xe2 10.0.0.5: \xe7\xa8\xe1\xab\xae \xa1\xa0\xa9\xe2=32 \xa2\xe0\xa5\xac\xef=40\xac\xe1 TTL=55\r\n"
       "\x8e\xe2\xa2\xa5\xe2 \xae\xe2 10.0.0.5: \xe7\xa8\xe1\xab\xae \xa1\xa0\xa9\xe2=32 \xa2\xe0\xa5\xac\xef=44\xac\xe1 TTL=55\r\n\r\n"
       "\x91\xe2\xa0\xe2\xa8\xe1\xe2\xa8\xaa\xa0 Ping \xa4\xab\xef 10.0.0.5:\r\n"
       "    \x8f\xa0\xaa\xa5\xe2\xae\xa2: \xae\xe2\xaf\xe0\xa0\xa2\xab\xa5\xad\xae = 2, \xaf\xae\xab\xe3\xe7\xa5\xad\xae = 2, \xaf\xae\xe2\xa5\xe0\xef\xad\xae = 0\r\n"
       "    (0% \xaf\xae\xe2\xa5\xe0\xec)\r\n"
       "    \x8c\xa8\xad\xa8\xac\xa0\xab\xec\xad\xae\xa5 = 40\xac\xe1\xa5\xaa, \x8c\xa0\xaa\xe1\xa8\xac\xa0\xab\xec\xad\xae\xa5 = 44 \xac\xe1\xa5\xaa, \x91\xe0\xa5\xa4\xad\xa5\xa5 = 42 \xac\xe1\xa5\xaa\r\n",
       42},
      {"chinese",
       "\xd5\xfd\xd4\xda Ping 10.0.0.5 \xbe\xdf\xd3\xd0 32 \xd7\xd6\xbd\xda\xb5\xc4\xca\xfd\xbe\xdd:\r\n"
       "\xc0\xb4\xd7\xd4 10.0.0.5 \xb5\xc4\xbb\xd8\xb8\xb4: \xd7\xd6\xbd\xda=32 \xca\xb1\xbc\xe4=8ms TTL=128\r\n"
       "\xc0\xb4\xd7\xd4 10.0.0.5 \xb5\xc4\xbb\xd8\xb8\xb4: \xd7\xd6\xbd\xda=32 \xca\xb1\xbc\xe4=10ms TTL=128\r\n\r\n"
       "10.0.0.5 \xb5\xc4 Ping \xcd\xb3\xbc\xc6\xd0\xc5\xcf\xa2:\r\n"
       "    \xca\xfd\xbe\xdd\xb0\xfc: \xd2\xd1\xb7\xa2\xcb\xcd = 2\xa3\xac\xd2\xd1\xbd\xd3\xca\xd5 = 2\xa3\xac\xb6\xaa\xca\xa7 = 0 (0% \xb6\xaa\xca\xa7)\xa3\xac\r\n"
       "    \xd7\xee\xb6\xcc = 8ms\xa3\xac\xd7\xee\xb3\xa4 = 10ms\xa3\xac\xc6\xbd\xbe\xf9 = 9ms\r\n",
       9},
      {"japanese",
       "10.0.0.5 \x82\xc9 ping \x82\xf0\x91\x97\x90\x4d\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7 32 \x83\x6f\x83\x43\x83\x67\x82\xcc\x83\x66\x81\x5b\x83\x5e:\r\n"
       "10.0.0.5 \x82\xa9\x82\xe7\x82\xcc\x89\x9e\x93\x9a: \x83\x6f\x83\x43\x83\x67\x90\x94 =32 \x8e\x9e\x8a\xd4 =3ms TTL=64\r\n"
       "10.0.0.5 \x82\xa9\x82\xe7\x82\xcc\x89\x9e\x93\x9a: \x83\x6f\x83\x43\x83\x67\x90\x94 =32 \x8e\x9e\x8a\xd4 =5ms TTL=64\r\n\r\n"
       "10.0.0.5 \x82\xcc ping \x93\x9d\x8c\x76:\r\n"
       "    \x83\x70\x83\x50\x83\x62\x83\x67\x90\x94: \x91\x97\x90\x4d = 2\x81\x41\x8e\xf3\x90\x4d = 2\x81\x41\x91\xb9\x8e\xb8 = 0 (0% \x82\xcc\x91\xb9\x8e\xb8)\x81\x41\r\n"
       "    \x8d\xc5\x8f\xac = 3ms\x81\x41\x8d\xc5\x91\xe5 = 5ms\x81\x41\x95\xbd\x8b\xcf = 4ms\r\n",
       4},
      // Replies without the statistics (the output was cut): their mean.
      {"replies only", "Reply from 10.0.0.5: bytes=32 time=10ms TTL=52\nReply from 10.0.0.5: bytes=32 time=21ms TTL=52\n", 15},
      // "time<1ms" is a reply of under one millisecond, not of 32.
      {"below one ms", "Reply from 127.0.0.1: bytes=32 time<1ms TTL=128\nReply from 127.0.0.1: bytes=32 time<1ms TTL=128\n", 1},
      {"no reply",
       "Pinging 10.0.0.9 with 32 bytes of data:\r\nRequest timed out.\r\nRequest timed out.\r\n\r\n"
       "Ping statistics for 10.0.0.9:\r\n    Packets: Sent = 2, Received = 0, Lost = 2 (100% loss),\r\n",
       -2},
      {"unknown host", "Ping request could not find host nowhere.example. Please check the name and try again.\r\n", -2},
      {"empty", "", -2},
  };
  // Naming the case in the failure message matters because the code-page bytes of the texts do not
  // print legibly.
  for (const auto& c : cases) EXPECT_EQ(ParsePingOutput(c.text), c.expected) << c.name;
}

// HostOfAddress takes the text between "://" and the next '/', port included, and returns empty
// text when there is no "://".
TEST(PingHost, OnlyPlainHostNamesArePinged) {
  EXPECT_EQ(HostOfAddress("https://dl.example.com/setup/k.exe"), "dl.example.com");
  EXPECT_EQ(HostOfAddress("http://127.0.0.1:18701/k.exe"), "127.0.0.1:18701");
  EXPECT_EQ(HostOfAddress("http://host"), "host");
  EXPECT_EQ(HostOfAddress("no-scheme/k.exe"), "");
  const std::pair<const char*, bool> hosts[] = {
      {"dl.example.com", true}, {"10.0.0.5", true},       {"127.0.0.1:18701", false}, {"", false},
      {"a&calc", false},        {"a b", false},           {"-n", false},              {"x\"y", false},
  };
  for (const auto& [host, ok] : hosts) EXPECT_EQ(IsPingableHost(host), ok) << host;
}

// RegistryText is given a byte count rather than a character count, because the registry's value
// may lack its terminating zero.
TEST(FailureCounter, ReadWithinReturnedLengthAndCounted) {
  // The value as the registry returns it: maybe without its terminating zero.
  const wchar_t raw[] = {L'1', L'2', L'7', L'7'};
  // Two characters' worth of bytes yields "12" even though four characters lie in memory; reading
  // stops at the length.
  EXPECT_EQ(RegistryText(raw, 2 * sizeof(wchar_t)), L"12");
  const wchar_t zeroEnded[] = {L'4', L'\0', L'9'};
  // Within the length, the first zero ends the text, so the '9' after it is dropped.
  EXPECT_EQ(RegistryText(zeroEnded, sizeof zeroEnded), L"4");
  // One character plus a stray byte gives one character; the incomplete second one is not read.
  EXPECT_EQ(RegistryText(raw, sizeof(wchar_t) + 1), L"1");  // whole characters only

  // CounterValue reads a leading integer after blanks, with an optional sign, and stops at the
  // first non-digit ("+5x" gives 5). Missing, empty or non-numeric text counts as 0.
  // NextFailureCount adds one, but a negative count starts again at 1 (-2 gives 1, 9 gives 10).
  const struct {
    std::optional<std::wstring> now;
    int value, next;
  } cases[] = {
      {std::nullopt, 0, 1}, {L"0", 0, 1},  {L"abc", 0, 1}, {L"1", 1, 2},  {L"3", 3, 4},
      {L"9", 9, 10},        {L" 4", 4, 5}, {L"-2", -2, 1}, {L"+5x", 5, 6}, {L"", 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CounterValue(c.now), c.value);
    EXPECT_EQ(NextFailureCount(c.now), c.next);
  }
  // A count of 3 is not above kForbidCdnAbove and 4 is, which pins the limit between them.
  EXPECT_FALSE(CounterValue(std::wstring(L"3")) > kForbidCdnAbove);
  EXPECT_TRUE(CounterValue(std::wstring(L"4")) > kForbidCdnAbove);
}

// Only a single-quoted data-dl-url value is taken, and only with an http or https scheme in any
// letter case. A missing closing quote takes the rest of the page. A double-quoted attribute,
// another attribute, other schemes, a backslash path, a value containing CR/LF, and empty input
// all give "".
TEST(PageDownloadUrl, OnlyHttpAddressesOfTheMarker) {
  const std::pair<std::string, std::string> cases[] = {
      {"<a data-dl-url='https://dl.example.com/k.exe'>x</a>", "https://dl.example.com/k.exe"},
      {"<a data-dl-url='http://h/k.exe", "http://h/k.exe"},  // no closing quote: to the end
      {"<a data-dl-url='HTTPS://h/k.exe'>", "HTTPS://h/k.exe"},
      {"<a data-dl-url=''>", ""},
      {"<a data-dl-url=\"https://h/k.exe\">", ""},
      {"<a href='https://h/k.exe'>", ""},
      {"<a data-dl-url='file:///C:/Windows/evil.exe'>", ""},
      {"<a data-dl-url='javascript:alert(1)'>", ""},
      {"<a data-dl-url='\\\\server\\share\\k.exe'>", ""},
      {"<a data-dl-url='https://h/k.exe\r\nX: y'>", ""},
      {"", ""},
  };
  for (const auto& [page, url] : cases) EXPECT_EQ(ExtractPageDownloadUrl(page), url) << page;
}

// The second argument restricts the check to https. Either way the scheme is matched in any letter
// case, and other schemes, a bare "https:" and empty text are refused.
TEST(AddressAllowed, ReleaseBuildsTakeSecureAddressesOnly) {
  const struct {
    std::wstring address;
    bool anyWeb, httpsOnly;
  } cases[] = {
      {L"https://download.example/k.exe", true, true},
      {L"HTTPS://download.example/k.exe", true, true},
      {L"http://download.example/k.exe", true, false},
      {L"Http://127.0.0.1:8080/k.exe", true, false},
      {L"ftp://download.example/k.exe", false, false},
      {L"file:///C:/k.exe", false, false},
      {L"https:", false, false},
      {L"", false, false},
  };
  for (const auto& c : cases) {
    // The address is narrowed character by character only to label failures; that is enough for
    // these ASCII addresses.
    const std::string text(c.address.begin(), c.address.end());
    EXPECT_EQ(installrules::AddressAllowed(c.address, false), c.anyWeb) << text;
    EXPECT_EQ(installrules::AddressAllowed(c.address, true), c.httpsOnly) << text;
  }
}

// BestMeasurement returns the index of the entry with the most bytes among those whose first field
// is true, or -1 when there is none.
TEST(Measurement, MostBytesWinsEarlierOnTie) {
  EXPECT_EQ(BestMeasurement({}), -1);
  // Entries flagged false never count, whatever their numbers.
  EXPECT_EQ(BestMeasurement({{false, -2, 0}, {false, 3, 0}}), -1);
  // On equal bytes the earlier entry is kept (index 0).
  EXPECT_EQ(BestMeasurement({{true, 5, 10}, {true, 5, 10}}), 0);
  EXPECT_EQ(BestMeasurement({{true, 5, 10}, {true, 5, 11}}), 1);
  // The false entry's 999 bytes lose to the true entry's single byte.
  EXPECT_EQ(BestMeasurement({{false, 5, 999}, {true, 5, 1}}), 1);
  EXPECT_EQ(BestMeasurement({{true, 5, 0}}), -1);  // nothing delivered is no choice

  // PingAndSizeLabel joins the values with ", ", pads with -1 and cuts off after the fourth, so
  // each case here yields exactly four numbers.
  EXPECT_EQ(PingAndSizeLabel({15, 1048576}), "15, 1048576, -1, -1");
  EXPECT_EQ(PingAndSizeLabel({-2, 3, 4, 5, 6, 7}), "-2, 3, 4, 5");
  EXPECT_EQ(PingAndSizeLabel({}), "-1, -1, -1, -1");
}
