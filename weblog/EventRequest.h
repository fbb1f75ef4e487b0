// One analytics event as a Measurement Protocol v1 "event" hit: the form body, the client id
// made from the machine's hardware, and the judgement of the collector's answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HardwareFacts.h"

namespace weblog {

constexpr int kEventAccepted = 0;
constexpr int kEventTransportFailed = -1;  // transport failure, status other than 200, or empty body
constexpr int kEventRefused = -2;          // a required value is empty; nothing was sent
constexpr int kEventNotAnImage = -3;       // status 200 with a body that is not the collector's image

struct EventHit {
  std::string trackingId;
  std::string clientId;
  std::string category;
  std::string action;
  std::string label;  // may be empty
  std::string applicationName;
  std::string versionText;
  std::string dimensions;  // "&cd1=...&cd2=...&cd3=...&cd4=..."
};

// The four values of a dimension text, in order. The text must be "&cd1=" v1 "&cd2=" v2
// "&cd3=" v3 "&cd4=" v4; the last value takes the rest, so a product name cannot add keys.
std::optional<std::array<std::string, 4>> SplitDimensions(std::string_view dimensions);

// True when every value but the label is present and the dimension text has its four keys.
bool HitIsComplete(const EventHit& hit);

// The form body; every inserted value is form-encoded. Call only for a complete hit.
std::string BuildEventBody(const EventHit& hit);

// 0 only for status 200 with a body beginning "GIF"; -3 for 200 with another non-empty body;
// -1 for a transport failure (curlCode != 0), any other status or an empty body.
int JudgeCollectorAnswer(int curlCode, long status, std::string_view body);

// Hardware parts of the client id; each part is left out when it could not be had.
using qv::platform::CpuSignature;
using qv::platform::NetworkAdapter;
constexpr unsigned kAdapterTypeWireless = 71;  // IEEE 802.11

// The first adapter whose description contains "PCI" or whose type is wireless, and whose
// address has 6 bytes; null when none qualifies.
const NetworkAdapter* PickClientAdapter(const std::vector<NetworkAdapter>& adapters);

// "%08X%08X" (EDX, EAX) + "%X" volume serial + six "%02X" address bytes.
std::string ComposeClientId(const std::optional<CpuSignature>& cpu, const std::optional<std::uint32_t>& volumeSerial,
                            const NetworkAdapter* adapter);

}  // namespace weblog
