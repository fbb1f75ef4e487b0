/*
 * Turns an analytics event into a Measurement Protocol form body. HitIsComplete checks the
 * required values and the dimension layout, BuildEventBody encodes each value and writes the four
 * dimensions out again, and JudgeCollectorAnswer grades the reply. PickClientAdapter and
 * ComposeClientId build a client id from CPU, volume and network-adapter facts.
 */
#include "EventRequest.h"

#include <cstdio>

#include "UrlEncode.h"

namespace weblog {

std::optional<std::array<std::string, 4>> SplitDimensions(std::string_view text) {
  static const char* const kKeys[4] = {"&cd1=", "&cd2=", "&cd3=", "&cd4="};
  // Keys are searched in order from the end of the previous value, so
  // "&cd1=a&cd2=b&cd3=c&cd4=d&cd5=e" gives "d&cd5=e" as the fourth value, which BuildEventBody
  // then encodes as one value.
  if (text.substr(0, 5) != kKeys[0]) return std::nullopt;
  std::array<std::string, 4> values;
  std::size_t start = 5;
  for (int i = 1; i < 4; ++i) {
    const std::size_t next = text.find(kKeys[i], start);
    if (next == std::string_view::npos) return std::nullopt;
    values[static_cast<std::size_t>(i - 1)] = std::string(text.substr(start, next - start));
    start = next + 5;
  }
  values[3] = std::string(text.substr(start));
  return values;
}

bool HitIsComplete(const EventHit& h) {
  return !h.trackingId.empty() && !h.applicationName.empty() && !h.versionText.empty() && !h.category.empty() &&
         !h.action.empty() && !h.dimensions.empty() && SplitDimensions(h.dimensions).has_value();
}

std::string BuildEventBody(const EventHit& h) {
  std::string body = "v=1&tid=" + UrlEncode(h.trackingId);
  body += "&cid=" + UrlEncode(h.clientId);
  body += "&t=event&ec=" + UrlEncode(h.category);
  body += "&ea=" + UrlEncode(h.action);
  body += "&el=" + UrlEncode(h.label);
  body += "&an=" + UrlEncode(h.applicationName);
  body += "&av=" + UrlEncode(h.versionText);
  // The dimensions are split again here and every value is encoded; when the text does not split,
  // no cd keys are sent.
  if (auto dims = SplitDimensions(h.dimensions)) {
    for (std::size_t i = 0; i < dims->size(); ++i) {
      body += "&cd" + std::to_string(i + 1) + "=" + UrlEncode((*dims)[i]);
    }
  }
  return body;
}

int JudgeCollectorAnswer(int curlCode, long status, std::string_view body) {
  if (curlCode != 0 || status != 200 || body.empty()) return kEventTransportFailed;
  // The collector answers with an image; only its "GIF" signature is checked.
  return body.substr(0, 3) == "GIF" ? kEventAccepted : kEventNotAnImage;
}

const NetworkAdapter* PickClientAdapter(const std::vector<NetworkAdapter>& adapters) {
  for (const NetworkAdapter& a : adapters) {
    const bool kind = a.description.find("PCI") != std::string::npos || a.type == kAdapterTypeWireless;
    if (kind && a.address.size() == 6) return &a;
  }
  return nullptr;
}

std::string ComposeClientId(const std::optional<CpuSignature>& cpu, const std::optional<std::uint32_t>& volumeSerial,
                            const NetworkAdapter* adapter) {
  std::string id;
  char buf[32];
  if (cpu) {
    // Each part is hex with no separators. The volume serial is unpadded, so 0x1A2B adds "1A2B"
    // and the id length varies.
    std::snprintf(buf, sizeof buf, "%08X%08X", static_cast<unsigned>(cpu->edx), static_cast<unsigned>(cpu->eax));
    id += buf;
  }
  if (volumeSerial) {
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(*volumeSerial));
    id += buf;
  }
  if (adapter && adapter->address.size() == 6) {
    for (std::uint8_t b : adapter->address) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      id += buf;
    }
  }
  return id;
}

}  // namespace weblog
