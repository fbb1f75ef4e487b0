// What every analytics event carries about the build: the custom-dimension text made from the
// version, the site id (traffic type and channel) and the product name, plus the duration
// bucket used as a label for download times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace eventdims {

// "PPC" for site ids 106 and 116, "SEO" for every other one.
std::string TrafficType(int siteId);

// The distribution channel of a site id; site 106 is split further by the download URL.
std::string Channel(int siteId, std::string_view downloadUrl);

// "&cd1=" version "&cd2=" traffic type "&cd3=" channel "&cd4=" product name (values raw; the
// event request encodes them).
std::string DimensionText(std::string_view versionText, int siteId, std::string_view downloadUrl,
                          std::string_view productName);

// "0s" for 0; otherwise the ten-second band, "[11~20s]" for 20 and "[21~30s]" for 25.
std::string DownloadTimeBucket(std::uint32_t seconds);

}  // namespace eventdims
