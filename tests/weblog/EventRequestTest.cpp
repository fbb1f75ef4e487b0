// The analytics hit: body, required values, answer judgement and the hardware client id.
#include <gtest/gtest.h>

#include "EventRequest.h"

namespace {

using namespace weblog;

// Builds a hit with every required value filled, so each test can change or blank one field and
// keep the rest valid. The client id has the layout ComposeClientId produces in the last test: the
// CPU parts, then the serial, then six address bytes.
EventHit hit(std::string category, std::string action, std::string label) {
  EventHit h;
  h.trackingId = "UA-1-2";
  h.clientId = "BFEBFBFF000906EA4C1F2A3B001122334455";
  h.category = std::move(category);
  h.action = std::move(action);
  h.label = std::move(label);
  h.applicationName = "Downloader";
  h.versionText = "1.0.0.0";
  h.dimensions = "&cd1=1.0.0.0&cd2=SEO&cd3=QV&cd4=Krovlin";
  return h;
}

// Keys come in a fixed order (v, tid, cid, t, ec, ea, el, an, av), then the dimensions verbatim.
// An empty label still yields "el=". A space becomes "+", and "[" and "]" become %5B and %5D,
// while "~" stays.
TEST(EventBody, HasEveryKeyInOrderWithEncodedValues) {
  struct Case {
    EventHit h;
    std::string body;
  } cases[] = {
      {hit("CrashRate", "Start", ""),
       "v=1&tid=UA-1-2&cid=BFEBFBFF000906EA4C1F2A3B001122334455&t=event&ec=CrashRate&ea=Start&el=&an=Downloader"
       "&av=1.0.0.0&cd1=1.0.0.0&cd2=SEO&cd3=QV&cd4=Krovlin"},
      {hit("PC", "SysOS", "Windows 10 64bit"),
       "v=1&tid=UA-1-2&cid=BFEBFBFF000906EA4C1F2A3B001122334455&t=event&ec=PC&ea=SysOS&el=Windows+10+64bit"
       "&an=Downloader&av=1.0.0.0&cd1=1.0.0.0&cd2=SEO&cd3=QV&cd4=Krovlin"},
      {hit("DownloadTime", "CDN", "[11~20s]"),
       "v=1&tid=UA-1-2&cid=BFEBFBFF000906EA4C1F2A3B001122334455&t=event&ec=DownloadTime&ea=CDN&el=%5B11~20s%5D"
       "&an=Downloader&av=1.0.0.0&cd1=1.0.0.0&cd2=SEO&cd3=QV&cd4=Krovlin"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(HitIsComplete(c.h));
    EXPECT_EQ(BuildEventBody(c.h), c.body);
  }
}

TEST(EventBody, DimensionValuesCannotAddKeys) {
  EventHit h = hit("A", "B", "C");
  h.dimensions = "&cd1=1.0.0.0&cd2=PPC&cd3=Sarn&cd4=Krovlin & Co&cd5=x";
  const std::string body = BuildEventBody(h);
  // Only cd1 to cd4 count as keys. Everything after "cd4=" is the fourth value and is encoded
  // whole, so " & Co&cd5=x" turns into "+%26+Co%26cd5%3Dx" and cannot start a fifth key.
  EXPECT_EQ(body.substr(body.find("&cd1=")), "&cd1=1.0.0.0&cd2=PPC&cd3=Sarn&cd4=Krovlin+%26+Co%26cd5%3Dx");

  h.dimensions = "&cd1=&cd2=SEO&cd3=0&cd4=";  // empty values are allowed, keys are not
  EXPECT_TRUE(HitIsComplete(h));
  EXPECT_NE(BuildEventBody(h).find("&cd1=&cd2=SEO&cd3=0&cd4="), std::string::npos);
}

TEST(EventBody, RefusesMissingRequiredValues) {
  // Takes a pointer to a string member, so one lambda can blank any field of an otherwise complete
  // hit and report whether it still passes.
  auto without = [](std::string EventHit::*field) {
    EventHit h = hit("Download", "1.Launch", "");
    h.*field = "";
    return HitIsComplete(h);
  };
  EXPECT_FALSE(without(&EventHit::trackingId));
  EXPECT_FALSE(without(&EventHit::applicationName));
  EXPECT_FALSE(without(&EventHit::versionText));
  EXPECT_FALSE(without(&EventHit::category));
  EXPECT_FALSE(without(&EventHit::action));
  EXPECT_FALSE(without(&EventHit::dimensions));
  EXPECT_TRUE(without(&EventHit::label));
  // The label and the client id are the only fields here that may be empty.
  EXPECT_TRUE(without(&EventHit::clientId));  // a shorter client id is still sent

  EventHit h = hit("A", "B", "");
  // Dimensions that lack the leading "&" are refused even though their keys are present.
  h.dimensions = "cd1=1&cd2=SEO";
  EXPECT_FALSE(HitIsComplete(h));
}

// Acceptance needs curl code 0, status 200 and a body like the GIF one. An empty body, a non-200
// status or any nonzero curl code is a transport failure. A 200 body that is not an image,
// including a cut-off "GI", gets its own result.
TEST(CollectorAnswer, OnlyAnImageUnderStatus200IsAccepted) {
  struct Case {
    int curl;
    long status;
    std::string body;
    int result;
  } cases[] = {
      {0, 200, "GIF89a\x01\x00", kEventAccepted},
      {0, 200, "", kEventTransportFailed},
      {0, 200, "<html>ok</html>", kEventNotAnImage},
      {0, 200, "GI", kEventNotAnImage},
      {0, 204, "", kEventTransportFailed},
      {0, 500, "GIF89a", kEventTransportFailed},
      {7, 200, "", kEventTransportFailed},
      {28, 200, "GIF89a", kEventTransportFailed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JudgeCollectorAnswer(c.curl, c.status, c.body), c.result) << c.status << " " << c.body;
}

// Adapters are tried in list order. The type 24 entry and the one with an eight-byte address are
// passed over, so the wireless card wins over the type 6 adapter after it.
TEST(ClientId, TakesTheFirstQualifyingAdapter) {
  std::vector<NetworkAdapter> adapters = {
      {"Software Loopback", 24, {1, 2, 3, 4, 5, 6}},
      {"Virtual PCI bridge with long address", 6, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Wireless card", kAdapterTypeWireless, {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01}},
      {"Intel PCI Ethernet", 6, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
  };
  const NetworkAdapter* picked = PickClientAdapter(adapters);
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->description, "Wireless card");

  adapters.erase(adapters.begin() + 2);
  picked = PickClientAdapter(adapters);
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->description, "Intel PCI Ethernet");

  // With no qualifying adapter, or none at all, the result is nullptr.
  EXPECT_EQ(PickClientAdapter({{"Loopback", 24, {1, 2, 3, 4, 5, 6}}}), nullptr);
  EXPECT_EQ(PickClientAdapter({}), nullptr);
}

TEST(ClientId, JoinsTheAvailableParts) {
  const NetworkAdapter nic{"PCI", 6, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}};
  const CpuSignature cpu{0x000906EA, 0xBFEBFBFF};
  // Worked example: the second CPU field BFEBFBFF comes first, then 000906EA, then the serial
  // 4C1F2A3B, then the address bytes, all in upper-case hex.
  EXPECT_EQ(ComposeClientId(cpu, 0x4C1F2A3Bu, &nic), "BFEBFBFF000906EA4C1F2A3B001A2B3C4D5E");
  // The serial is not zero-padded: 0xABC adds just "ABC", and without an adapter nothing follows
  // it.
  EXPECT_EQ(ComposeClientId(cpu, 0xABCu, nullptr), "BFEBFBFF000906EAABC");
  EXPECT_EQ(ComposeClientId(std::nullopt, std::nullopt, &nic), "001A2B3C4D5E");
  EXPECT_EQ(ComposeClientId(std::nullopt, std::nullopt, nullptr), "");
}

}  // namespace
