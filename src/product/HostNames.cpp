/*
 * Turns facts about the host into text labels. A language id becomes a "Language_Country" name by
 * binary search of a sorted table, with fallbacks for the neutral and process-default ids and a
 * hex form for unlisted ids. Windows version numbers become a marketing name, first from the
 * kernel's major and minor alone, then from the full version structure, where the product type,
 * processor and R2 flag tell editions apart. Every function is pure and keeps no state.
 */
#include "product/HostNames.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace hostnames {

namespace {

// One table row: a 16-bit language id and its reported name. The table must stay sorted by id, or
// LanguageName's binary search misses rows.
struct LanguageRow {
  std::uint16_t id;
  const char* name;
};

// Sorted by id. The names stand as they were always reported, odd ones included.
constexpr LanguageRow kLanguages[] = {
    {0x0401, "Arabic_Saudi Arabia"},
    {0x0402, "Bulgarian_Bulgaria"},
    {0x0403, "Catalan_Spain"},
    {0x0404, "Chinese_Taiwan"},
    {0x0405, "Czech_Czech Republic"},
    {0x0406, "Danish_Denmark"},
    {0x0407, "German_Germany"},
    {0x0408, "Greek_Greece"},
    {0x0409, "English_United States"},
    {0x040A, "Spanish_Spain (Traditional sort)"},
    {0x040B, "Finnish_Finland"},
    {0x040C, "French_France"},
    {0x040D, "Hebrew_Israel"},
    {0x040E, "Hungarian_Hungary"},
    {0x040F, "Icelandic_Iceland"},
    {0x0410, "Italian_Italy"},
    {0x0411, "Japanese_Japan"},
    {0x0412, "Korean_Korea"},
    {0x0413, "Dutch_Netherlands"},
    {0x0414, "Norwegian_Norway (Bokm?l)"},
    {0x0415, "Polish_Poland"},
    {0x0416, "Portuguese_Brazil"},
    {0x0418, "Romanian_Romania"},
    {0x0419, "Russian_Russia"},
    {0x041A, "Croatian_Croatia"},
    {0x041B, "Slovak_Slovakia"},
    {0x041C, "Albanian_Albania"},
    {0x041D, "Swedish_Sweden"},
    {0x041E, "Thai_Thailand"},
    {0x041F, "Turkish_Turkey"},
    {0x0420, "Urdu_Pakistan"},
    {0x0421, "Indonesian_Indonesia (Bahasa)"},
    {0x0422, "Ukrainian_Ukraine"},
    {0x0423, "Belarusian_Belarus"},
    {0x0424, "Slovenian_Slovenia"},
    {0x0425, "Estonian_Estonia"},
    {0x0426, "Latvian_Latvia"},
    {0x0427, "Lithuanian_Lithuania"},
    {0x0429, "Farsi_Iran"},
    {0x042A, "Vietnamese_Viet Nam"},
    {0x042B, "Armenian_Armenia"},
    {0x042C, "Azeri_Azerbaijan (Latin)"},
    {0x042D, "Basque_Spain"},
    {0x042F, "Macedonian (FYROM)_Macedonian (FYROM)"},
    {0x0436, "Afrikaans_South Africa"},
    {0x0437, "Georgian_Georgia"},
    {0x0438, "Faeroese_Faeroe Islands"},
    {0x0439, "Hindi_India"},
    {0x043E, "Malay_Malaysia"},
    {0x043F, "Kazakh_Kazakstan"},
    {0x0440, "Kyrgyz_Kyrgyzstan"},
    {0x0441, "Swahili_Kenya"},
    {0x0443, "Uzbek_Uzbekistan (Latin)"},
    {0x0444, "Tatar_Tatarstan"},
    {0x0445, "Bengali_India"},
    {0x0446, "Punjabi_India (Gurmukhi script)"},
    {0x0447, "Gujarati_India"},
    {0x0448, "Oriya_India"},
    {0x0449, "Tamil_India"},
    {0x044A, "Telugu_India (Telugu script)"},
    {0x044B, "Kannada_India (Kannada script)"},
    {0x044C, "Malayalam_India"},
    {0x044D, "Assamese_India"},
    {0x044E, "Marathi_India"},
    {0x044F, "Sanskrit_India"},
    {0x0450, "Mongolian (Cyrillic)_Mongolia"},
    {0x0456, "Galician_Spain"},
    {0x0457, "Konkani_India"},
    {0x045A, "Syriac_Syria"},
    {0x0465, "Divehi_Maldives"},
    {0x0801, "Arabic_Iraq"},
    {0x0804, "Chinese_PRC"},
    {0x0807, "German_Switzerland"},
    {0x0809, "English_United Kingdom"},
    {0x080A, "Spanish_Mexico"},
    {0x080C, "French_Belgium"},
    {0x0810, "Italian_Switzerland"},
    {0x0813, "Dutch_Belgium"},
    {0x0814, "Norwegian_Norway (Nynorsk)"},
    {0x0816, "Portuguese_Portugal"},
    {0x081A, "Serbian_Serbia (Latin)"},
    {0x081D, "Swedish_Finland"},
    {0x0820, "Urdu_India"},
    {0x0827, "Classic Lithuanian_Lithuania"},
    {0x082C, "Azeri_Azerbaijan (Cyrillic)"},
    {0x083E, "Malay_Brunei Darussalam"},
    {0x0843, "Uzbek_Uzbekistan (Cyrillic)"},
    {0x0C01, "Arabic_Egypt"},
    {0x0C04, "Chinese_Hong Kong SAR"},
    {0x0C07, "German_Austria"},
    {0x0C09, "English_Australia"},
    {0x0C0A, "Spanish_Spain (International sort)"},
    {0x0C0C, "French_Canada"},
    {0x0C1A, "Serbian_Serbia (Cyrillic)"},
    {0x1001, "Arabic_Libya"},
    {0x1004, "Chinese_Singapore"},
    {0x1007, "German_Luxembourg"},
    {0x1009, "English_Canada"},
    {0x100A, "Spanish_Guatemala"},
    {0x100C, "French_Switzerland"},
    {0x1401, "Arabic_Algeria"},
    {0x1404, "Chinese_Macao SAR"},
    {0x1407, "German_Liechtenstein"},
    {0x1409, "English_New Zealand"},
    {0x140A, "Spanish_Costa Rica"},
    {0x140C, "French_Luxembourg"},
    {0x1801, "Arabic_Morocco"},
    {0x1809, "English_Ireland"},
    {0x180A, "Spanish_Panama"},
    {0x180C, "French_Monaco"},
    {0x1C01, "Arabic_Tunisia"},
    {0x1C09, "English_South Africa"},
    {0x1C0A, "Spanish_Dominican Republic"},
    {0x2001, "Arabic_Oman"},
    {0x2009, "English_Jamaica"},
    {0x200A, "Spanish_Venezuela"},
    {0x2401, "Arabic_Yemen"},
    {0x2409, "English_Caribbean"},
    {0x240A, "Spanish_Colombia"},
    {0x2801, "Arabic_Syria"},
    {0x2809, "English_Belize"},
    {0x280A, "Spanish_Peru"},
    {0x2C01, "Arabic_Jordan"},
    {0x2C09, "English_Trinidad"},
    {0x2C0A, "Spanish_Argentina"},
    {0x3001, "Arabic_Lebanon"},
    {0x3009, "English_Zimbabwe"},
    {0x300A, "Spanish_Ecuador"},
    {0x3401, "Arabic_Kuwait"},
    {0x3409, "English_Philippines"},
    {0x340A, "Spanish_Chile"},
    {0x3801, "Arabic_U.A.E."},
    {0x380A, "Spanish_Uruguay"},
    {0x3C01, "Arabic_Bahrain"},
    {0x3C0A, "Spanish_Paraguay"},
    {0x4001, "Arabic_Qatar"},
    {0x400A, "Spanish_Bolivia"},
    {0x440A, "Spanish_El Salvador"},
    {0x480A, "Spanish_Honduras"},
    {0x4C0A, "Spanish_Nicaragua"},
    {0x500A, "Spanish_Puerto Rico"},
};

}  // namespace

const char* LanguageName(std::uint16_t languageId) {
  const auto* end = std::end(kLanguages);
  // lower_bound gives the first row whose id is not less than the one asked for. For 0x0409 that
  // is the "English_United States" row; for the unlisted 0x0417 it is the 0x0418 row.
  const auto* it = std::lower_bound(std::begin(kLanguages), end, languageId,
                                    [](const LanguageRow& row, std::uint16_t id) { return row.id < id; });
  // The equality test rejects the neighbour lower_bound lands on for an unlisted id, and end
  // covers ids above 0x500A; both give null.
  return (it != end && it->id == languageId) ? it->name : nullptr;
}

std::string SystemLanguageText(std::uint16_t languageId) {
  // The two special ids are handled before the table, which lists neither.
  if (languageId == 0) return "Language  Neutral";
  if (languageId == 0x0400) return "Process Default Language";
  if (const char* name = LanguageName(languageId)) return name;
  // Sixteen bytes hold "0x", four hex digits and the terminator; %.4x pads with zeros, so 0x417
  // becomes "0x0417".
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%.4x", static_cast<unsigned>(languageId));
  return buf;
}

// Any other pair returns nullopt, so that the caller falls back to SystemNameFromVersionInfo.
std::optional<std::string> SystemNameFromNtVersion(std::uint32_t major, std::uint32_t minor) {
  if (major == 6 && minor == 3) return std::string("Windows 8.1");
  if (major == 10 && minor == 0) return std::string("Windows 10");
  return std::nullopt;
}

// Chooses by major, then by minor. The product type splits workstation names from server names,
// and for 5.2 the processor and the R2 flag split them further. For example, major 6, minor 1 with
// productType 3 gives "Windows Server 2008 R2"; major 5, minor 2 with productType 1 and
// architecture 9 gives "Windows XP Professional x64 Edition".
std::string SystemNameFromVersionInfo(const VersionInfo& v) {
  // Any product type other than 1 counts as a server in the checks below.
  constexpr std::uint8_t kWorkstation = 1;
  constexpr std::uint16_t kAmd64 = 9;
  const bool workstation = v.productType == kWorkstation;
  switch (v.major) {
    // Major 4 needs platformId only for minor 0, where both 95 and NT 4.0 report 4.0. Minors 10
    // and 90 are named whatever the platform, and any other minor returns empty.
    case 4:
      if (v.minor == 0 && v.platformId == 2) return "Windows NT 4.0";
      if (v.minor == 0 && v.platformId == 1) return "Windows 95";
      if (v.minor == 10) return "Windows 98";
      if (v.minor == 90) return "Microsoft Windows Me";
      return {};
    case 5:
      if (v.minor == 0) return "Windows 2000";
      if (v.minor == 1) return "Windows XP";
      if (v.minor == 2) {
        if (workstation && v.processorArchitecture == kAmd64) return "Windows XP Professional x64 Edition";
        // A 5.2 that is not a 64-bit workstation is named as a server; serverR2 picks the R2 name.
        return v.serverR2 ? "Windows Server 2003 R2" : "Windows Server 2003";
      }
      return {};
    case 6:
      if (v.minor == 0) return workstation ? "Windows Vista" : "Windows Server 2008";
      if (v.minor == 1) return workstation ? "Windows 7" : "Windows Server 2008 R2";
      if (v.minor == 2) return workstation ? "Windows 8" : "Windows Server 2012";
      // Minor 3 and above return empty here. From GetSystemName, 6.3 arrives here only when the
      // kernel's numbers were unavailable.
      return {};
    // Majors other than 4, 5 and 6, such as 10 or 3, give "Error" rather than the empty string an
    // unknown minor gives.
    default:
      return "Error";
  }
}

}  // namespace hostnames
