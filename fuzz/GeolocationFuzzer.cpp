// The geolocation answer and the bootstrap file's body: both short texts from outside servers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ServiceRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)weblog::GeolocationSucceeded(text);
  const weblog::GeoLocation geo = weblog::ParseGeolocation(text);
  if (geo.country.size() > 255 || geo.city.size() > 255 || geo.publicIp.size() > 255) __builtin_trap();

  if (auto url = weblog::ServiceUrlFromBootstrap(text)) {
    (void)weblog::JoinServiceUrl(*url, "/QueryUser?guid=x");
  }
  return 0;
}
