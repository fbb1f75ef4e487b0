/*
 * Tests the install flow's rule functions, each a pure function of its inputs: how a download
 * source is chosen and checked, what happens to files from an earlier run, and how registry values
 * and command output are read. Most tests hold a table of inputs and expected results and check it
 * in a loop. Each check adds its case to the failure message so a failing row can be told apart.
 * Registry and ping data come as canned bytes, so nothing here touches the network or the
 * registry.
 */
#include "install/InstallDecisions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace installrules;

// Returns the first listed address that differs from the used one, so list order decides, not
// where the used address sits. A list holding only the used address, once or twice, gives none.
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

// In these cases files are kept just when the record is not embedded and the installer is present,
// with either a matching record or no record but a task file. A record that does not match
// discards even complete files.
TEST(EarlierDownload, KeptForTheEngineUnlessARecordOrTheSourceSaysOtherwise) {
  using A = EarlierDownloadAction;
  const struct {
    const char* what;
    EarlierDownload found;  // record found, matches, embedded, installer, task file
    A expected;
  } cases[] = {
      {"interrupted download, no record yet", {false, false, false, true, true}, A::Keep},
      {"complete download with its record", {true, true, false, true, true}, A::Keep},
      {"matching record, task file gone", {true, true, false, true, false}, A::Keep},
      {"record of another version or digest", {true, false, false, true, true}, A::Discard},
      {"record that does not match, files gone", {true, false, false, false, false}, A::Discard},
      {"installer without a task file or record", {false, false, false, true, false}, A::Discard},
      {"task file without its installer", {false, false, false, false, true}, A::Discard},
      {"matching record, installer gone", {true, true, false, false, true}, A::Discard},
      {"nothing there", {false, false, false, false, false}, A::Discard},
      // The embedded record always downloads afresh.
      {"embedded record, interrupted download", {false, false, true, true, true}, A::Discard},
      {"embedded record, matching record", {true, true, true, true, true}, A::Discard},
  };
  for (const auto& c : cases) EXPECT_EQ(DecideEarlierDownload(c.found), c.expected) << c.what;
}

// Under one second gives "0s". Longer times are first cut to whole seconds, then placed in
// ten-second buckets named by their range. For example, 10999 ms is 10 s and stays in [1~10s],
// 11000 ms starts [11~20s], and 600000 ms lands in [591~600s].
TEST(DurationBucket, WholeSecondsInTens) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0s"},          {400, "0s"},         {999, "0s"},         {1000, "[1~10s]"},
      {7000, "[1~10s]"},  {10000, "[1~10s]"},  {10999, "[1~10s]"}, {11000, "[11~20s]"}, {20000, "[11~20s]"},
      {25000, "[21~30s]"}, {600000, "[591~600s]"},
  };
  for (const auto& [ms, bucket] : cases) EXPECT_EQ(DurationBucket(ms), bucket) << ms;
}

// Canned outputs of the system ping in several display languages (the Russian one in its
// console code page 866, the Chinese one in 936, the Japanese one in 932).
TEST(PingOutput, AverageInEveryLanguage) {
  // ParsePingOutput must find the average in the statistics line whatever words surround it. It
  // works on the console's bytes in the display language's code page, not on Unicode text.
  const struct {
    const char* name;
    std::string text;
    // The average in whole milliseconds, or -2 when no reply time can be read at all.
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
  // Without a statistics line, the mean of the reply times is used, cut to a whole number. Replies
  // of 10 and 21 ms give 15, and two replies under one millisecond give 1.
  for (const auto& c : cases) EXPECT_EQ(ParsePingOutput(c.text), c.expected) << c.name;
}

// HostOfAddress keeps the text between the scheme's "//" and the next '/', port included, and
// gives an empty string when there is no scheme. IsPingableHost refuses, in these cases, a host
// with a port, a space, a quote or an '&', an empty host, and one starting with '-', so only plain
// names and addresses reach ping.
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

// RegistryText reads no further than the byte count it is given. For example, 2 * sizeof(wchar_t)
// bytes of "1277" give "12", and a zero inside the given length ends the text early, so "4\0" "9"
// gives "4".
TEST(FailureCounter, ReadWithinReturnedLengthAndCounted) {
  // The value as the registry returns it: maybe without its terminating zero.
  const wchar_t raw[] = {L'1', L'2', L'7', L'7'};
  EXPECT_EQ(RegistryText(raw, 2 * sizeof(wchar_t)), L"12");
  const wchar_t zeroEnded[] = {L'4', L'\0', L'9'};
  EXPECT_EQ(RegistryText(zeroEnded, sizeof zeroEnded), L"4");
  EXPECT_EQ(RegistryText(raw, sizeof(wchar_t) + 1), L"1");  // whole characters only

  // CounterValue reads a leading integer after any spaces, stopping at the first non-digit, and
  // gives 0 for a missing, empty or non-numeric value. NextFailureCount adds one, but a value
  // below zero starts again at 1, so -2 becomes 1 and not -1.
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
  // A count of 3 is not above kForbidCdnAbove and a count of 4 is, so the limit falls between
  // them.
  EXPECT_FALSE(CounterValue(std::wstring(L"3")) > kForbidCdnAbove);
  EXPECT_TRUE(CounterValue(std::wstring(L"4")) > kForbidCdnAbove);
}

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

// Windows records a pending delete as a pair with an empty target, so empty strings sit
// inside the list; only an empty source name ends it.
TEST(PendingRenames, DeletesFollowedByRenamesAreAllRead) {
  const wchar_t value[] =
      L"\\??\\C:\\Temp\\setup.tmp\0\0"
      L"\\??\\C:\\Tools\\krovlin\\old.dll\0\0"
      L"\\??\\C:\\Tools\\Krovlin 1\\a.dll.new\0!\\??\\C:\\Tools\\Krovlin 1\\a.dll\0"
      L"\\??\\C:\\Staging\\b.dll\0\\??\\C:\\Tools\\Krovlin 2\\b.dll\0"
      L"\0";
  // The length leaves out the literal's own terminating wide zero, so the list's explicit closing
  // empty string is what ends the reading. The '!' stays part of the target exactly as stored.
  const std::vector<PendingRename> pending = PendingRenames(value, sizeof value - sizeof(wchar_t));
  const std::vector<PendingRename> expected = {
      {L"\\??\\C:\\Temp\\setup.tmp", L""},
      {L"\\??\\C:\\Tools\\krovlin\\old.dll", L""},
      {L"\\??\\C:\\Tools\\Krovlin 1\\a.dll.new", L"!\\??\\C:\\Tools\\Krovlin 1\\a.dll"},
      {L"\\??\\C:\\Staging\\b.dll", L"\\??\\C:\\Tools\\Krovlin 2\\b.dll"},
  };
  EXPECT_EQ(pending, expected);

  const struct {
    std::wstring folder;
    bool pending;
  } cases[] = {
      {L"C:\\Tools\\Krovlin", true},   {L"c:\\tools\\KROVLIN\\", true}, {L"C:\\Tools\\Krovlin 1", true},
      {L"C:\\Tools\\Krovlin 2", true}, {L"C:\\Staging", true},          {L"C:\\Temp", true},
      {L"C:\\Tools\\Krovlin 3", false}, {L"C:\\Tools\\KrovlinX", false}, {L"D:\\Tools\\Krovlin", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasPendingRenameIn(pending, c.folder), c.pending) << c.folder.size();
  // "Krovlin", "Krovlin 1" and "Krovlin 2" all have pending entries, so the first numbered folder
  // free of them is "Krovlin 3". A folder with no pending entries comes back as given.
  EXPECT_EQ(FirstFolderWithoutPendingRenames(pending, L"C:\\Tools\\Krovlin"), L"C:\\Tools\\Krovlin 3");
  EXPECT_EQ(FirstFolderWithoutPendingRenames(pending, L"C:\\Other"), L"C:\\Other");
}

// The value's ends as the registry may return them: with or without the list's closing zero,
// cut inside a string, empty.
TEST(PendingRenames, ReadWithinTheReturnedLength) {
  // chars is the length in characters, turned into bytes at the call, and may stop before the
  // literal's zeros. "C:\abcdef" cut to four characters reads as a pending delete of "C:\a". A
  // source with no target reads as a delete, a target without its closing zero is still taken, and
  // an empty first name gives an empty list.
  const struct {
    const wchar_t* raw;
    size_t chars;
    std::vector<PendingRename> expected;
  } cases[] = {
      {L"a\0\0\0", 3, {{L"a", L""}}},
      {L"a\0\0b\0c\0", 7, {{L"a", L""}, {L"b", L"c"}}},
      {L"a\0b\0\0c\0d\0", 9, {{L"a", L"b"}}},  // an empty source name ends the list
      {L"a\0", 2, {{L"a", L""}}},
      {L"a\0b", 3, {{L"a", L"b"}}},
      {L"C:\\abcdef", 4, {{L"C:\\a", L""}}},
      {L"\0a\0b\0", 5, {}},
      {L"", 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PendingRenames(c.raw, c.chars * sizeof(wchar_t)), c.expected) << c.chars;
}

// The name is appended after exactly one backslash unless the folder already carries it, as
// "Krovlin 1" does. "D:\Apps\" gets no doubled separator, and an empty name leaves the folder
// unchanged.
TEST(FinalFolder, ProductNameAppendedOnce) {
  EXPECT_EQ(FinalInstallFolder(L"C:\\Tools\\Krovlin 1", L"Krovlin"), L"C:\\Tools\\Krovlin 1");
  EXPECT_EQ(FinalInstallFolder(L"D:\\Apps", L"Krovlin"), L"D:\\Apps\\Krovlin");
  EXPECT_EQ(FinalInstallFolder(L"D:\\Apps\\", L"Krovlin"), L"D:\\Apps\\Krovlin");
  EXPECT_EQ(FinalInstallFolder(L"D:\\Apps", L""), L"D:\\Apps");
}

// For the first nine calls, each call moves the shown percent 90 + f up by one whole step. After
// that f closes in on 10 without passing it: 300 more calls stay under 10.001. The last check
// shows the display capping anything above 99.999 at 99.
TEST(SimulatedProgress, ClimbsToNineThenApproachesTen) {
  float f = 0;
  for (int i = 1; i <= 9; ++i) {
    f = NextSimulatedProgress(f);
    EXPECT_EQ(static_cast<int>(90 + f), 90 + i);
  }
  for (int i = 0; i < 300; ++i) f = NextSimulatedProgress(f);
  EXPECT_LT(f, 10.0f + 1e-3f);
  EXPECT_EQ(static_cast<int>(90.0 + f > 99.999 ? 99 : 90.0 + f), 99);
}

// The compiled-in signing key pins: a malformed list trusts no key at all.
TEST(KeyPins, ParsedWhollyOrNotAtAll) {
  // Each pin is 64 hex digits, that is 32 bytes, and letter case in the text does not matter: the
  // mixed-case a prints back in lower case.
  const std::string a = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
  const std::string b = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
  const struct {
    std::string text;
    bool ok;
    size_t count;
  } cases[] = {
      {a, true, 1},
      {a + ";" + b, true, 2},
      {" " + a + " ; " + b + " ", true, 2},
      {"", false, 0},
      {a + ";", false, 0},
      {a.substr(1), false, 0},
      {a + "0", false, 0},
      {a + ";" + b.substr(0, 63) + "g", false, 0},
      {a + "," + b, false, 0},
  };
  for (const auto& c : cases) {
    // The list starts with one entry, so each case also shows that the parse replaces it. A good
    // text leaves exactly its own pins. Any bad part leaves the list empty: an empty text, a
    // trailing ';', 63 or 65 digits, a non-hex digit or a ',' separator. Spaces around pins and
    // separators are accepted.
    std::vector<KeyPin> pins{KeyPin{}};
    EXPECT_EQ(ParseKeyPins(c.text, pins), c.ok) << c.text;
    EXPECT_EQ(pins.size(), c.count) << c.text;
  }
  std::vector<KeyPin> pins;
  ASSERT_TRUE(ParseKeyPins(a + ";" + b, pins));
  // Digits are read two at a time in order: a's first byte is 0x01 and its last is 0xef.
  EXPECT_EQ(pins[0][0], 0x01);
  EXPECT_EQ(pins[0][31], 0xef);
  EXPECT_EQ(KeyPinText(pins[0]), "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  EXPECT_EQ(KeyPinText(pins[1]), b);
}

// The signature is required in every case; this is the digest checked besides it.
TEST(DigestToCheck, Sha256WhenNamedElseMd5UnlessTheRecordIsEmbedded) {
  using installrules::DigestCheck;
  using installrules::DigestToCheck;
  // Any SHA-256 text that is not just spaces or tabs names Sha256, even on an embedded record. A
  // blank one names Md5, or None when the record is embedded.
  const struct {
    bool embedded;
    std::wstring sha256;
    DigestCheck check;
  } cases[] = {
      {false, L"", DigestCheck::Md5},
      {false, L" \t", DigestCheck::Md5},
      {false, L"ab" + std::wstring(62, L'0'), DigestCheck::Sha256},
      {true, L"", DigestCheck::None},
      {true, L"ab" + std::wstring(62, L'0'), DigestCheck::Sha256},
      // Not a digest at all still names one: it matches no file, so the file is refused.
      {false, L"x", DigestCheck::Sha256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DigestToCheck(c.embedded, c.sha256), c.check)
        << c.embedded << " '" << std::string(c.sha256.begin(), c.sha256.end()) << "'";
  }
}

// The second argument, when true, admits https only; when false, http and https are both accepted.
// The scheme is matched without letter case. A bare "https:", an empty text, ftp and file
// addresses all fail.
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
    // A narrow copy for the failure message only; every address here is plain ASCII.
    const std::string text(c.address.begin(), c.address.end());
    EXPECT_EQ(installrules::AddressAllowed(c.address, false), c.anyWeb) << text;
    EXPECT_EQ(installrules::AddressAllowed(c.address, true), c.httpsOnly) << text;
  }
}
