// Names of the host that go into the start-up's analytics labels: the operating system's
// marketing name and the user-interface language's name. Pure rules; the Windows probes that
// feed them live in FuntionImpl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hostnames {

// The classic language-id list: "Language_Country", or null when the id is not in it.
const char* LanguageName(std::uint16_t languageId);

// 0 -> "Language  Neutral", 0x0400 -> "Process Default Language", a listed id -> its name,
// anything else -> "0x%.4x".
std::string SystemLanguageText(std::uint16_t languageId);

// From the kernel's own version numbers: 6.3 and 10.0 are named here; anything else needs
// the version structure.
std::optional<std::string> SystemNameFromNtVersion(std::uint32_t major, std::uint32_t minor);

struct VersionInfo {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t platformId = 0;            // 1 Windows, 2 NT
  std::uint8_t productType = 0;            // 1 workstation
  std::uint16_t processorArchitecture = 0; // 9 AMD64
  bool serverR2 = false;                   // GetSystemMetrics(SM_SERVERR2) != 0
};
// The name for a version structure; "Error" for an unknown major version, empty for an
// unknown minor version of a known one.
std::string SystemNameFromVersionInfo(const VersionInfo& v);

}  // namespace hostnames
