/*
 * Maps display-language indexes 0 to 14 to their table entry and the values derived from it, and
 * maps a system UI language id to a start index. It also picks a combo item for a wanted index and
 * builds the registry value where a product stores its language. Every index lookup goes through
 * LanguageAt, so an index outside the table falls back to a fixed default instead of failing. The
 * tables are constant, so no state changes.
 */
#include "install/Localisation.h"

#include <array>
#include <string_view>

namespace uilang {
namespace {

// The position in this table is the language index used everywhere else; its installer codes match
// the list in LanguageCode of InstallerCommandLine.cpp, in the same order.
const std::array<Language, kLanguageCount> kLanguages = {{
    {L" English", "language_english.xml", L"license_english", 1195, L"Microsoft YaHei", true, "English",
     "ChangeLanguageToEnglish", L"en", L"en_US", "product_url_english"},
    {L" \u65E5\u672C\u8A9E", "language_japanese.xml", L"license_japanese", 1095, L"Meiryo UI", true, "Japanese",
     "ChangeLanguageToJapanese", L"ja", L"ja_JP", "product_url_japanese"},
    {L" \u7B80\u4F53\u4E2D\u6587", "language_chinese.xml", L"license_chinese", 970, L"Microsoft YaHei", true,
     "Chinese", "ChangeLanguageToChinese", L"zhcn", L"zh_CN", "product_url_chinesesimp"},
    {L" Espa\u00F1ol", "language_spanish.xml", L"license_spanish", 1165, L"Arial", true, "Spanish",
     "ChangeLanguageToSpanish", L"es", L"es_ES", "product_url_spanish"},
    {L" Deutsch", "language_german.xml", L"license_german", 1210, L"Times New Roman", true, "German",
     "ChangeLanguageToGerman", L"de", L"de_DE", "product_url_german"},
    {L" Fran\u00E7ais", "language_french.xml", L"license_french", 1135, L"Times New Roman", true, "French",
     "ChangeLanguageToFrench", L"fr", L"fr_FR", "product_url_french"},
    {L" \u0420\u0443\u0441\u0441\u043A\u0438\u0439", "language_russian.xml", L"license_russian", 1150,
     L"Times New Roman", true, "Russian", "ChangeLanguageToRussian", L"ru", L"ru_RU", "product_url_russian"},
    {L" Portugu\u00EAs", "language_portuguese.xml", L"license_portuguese", 1070, L"Times New Roman", true,
     "Portuguese", "ChangeLanguageToPortuguese", L"pt", L"pt_BR", "product_url_portuguese"},
    {L" \u0627\u0644\u0639\u0631\u0628\u064A\u0629", "language_arabic.xml", L"license_arabic", 1070,
     L"Times New Roman", true, "Arabic", "ChangeLanguageToArabic", L"ar", L"en_US", "product_url_arabic"},
    {L" Italiano", "language_italiano.xml", L"license_italiano", 1070, L"Arial", true, "Italiano",
     "ChangeLanguageToItaliano", L"it", L"en_US", "product_url_italiano"},
    {L" \u7E41\u9AD4\u4E2D\u6587", "language_chinesetrad.xml", L"license_chinesetrad", 970, L"Microsoft YaHei", true,
     "ChineseTrad", "ChangeLanguageToChineseTrad", L"zhtw", L"zh_TW", "product_url_chinesetrad"},
    {L" \uD55C\uAD6D\uC5B4", "language_korean.xml", L"license_korean", 1000, L"batang", false, "Korean",
     "ChangeLanguageToKorean", L"ko", L"en_US", "product_url_korean"},
    {L" Nederlands", "language_nederland.xml", L"license_nederlands", 1210, L"Microsoft YaHei", false, "Nederlands",
     "ChangeLanguageToNederlands", L"nl", L"en_US", "product_url_nederlands"},
    {L" Bahasa Indonesia", "language_indonesian.xml", L"license_indonesian", 1195, L"Microsoft YaHei", false,
     "Indonesian", "ChangeLanguageToIndonesian", L"id", L"en_US", "product_url_indonesian"},
    {L" T\u00FCrk", "language_turkish.xml", L"license_turkish", 1195, L"Microsoft YaHei", false, "Turkish",
     "ChangeLanguageToTurkish", L"tr", L"en_US", "product_url_turkish"},
}};

struct UiLanguageId {
  std::uint16_t id;
  int index;
  const char* country;
};

// Each system language id maps to one index in kLanguages, and several regional ids share an
// index; the country text goes back with it in StartLanguage.
const UiLanguageId kUiLanguages[] = {
    {0x0409, 0, "America"}, {0x0809, 0, "Britain"}, {0x0C09, 0, "Australia"}, {0x1009, 0, "Canada"},
    {0x1409, 0, "New Zealand"}, {0x1809, 0, "Ireland"}, {0x1C09, 0, "S. Africa"}, {0x2009, 0, "Jamaica"},
    {0x2409, 0, "Caribbean"}, {0x2809, 0, "Belize"}, {0x2C09, 0, "Trinidad"},
    {0x0411, 1, "Japan"},
    {0x0804, 2, "China"},
    {0x040A, 3, "Spain"}, {0x080A, 3, "Mexico"}, {0x0C0A, 3, "Spain"}, {0x100A, 3, "Guatemala"},
    {0x140A, 3, "Costa Rica"}, {0x180A, 3, "Panama"}, {0x1C0A, 3, "Dominican Republic"}, {0x200A, 3, "Venezuela"},
    {0x240A, 3, "Columbia"}, {0x280A, 3, "Peru"}, {0x2C0A, 3, "Argentina"}, {0x300A, 3, "Ecuador"},
    {0x340A, 3, "Chile"}, {0x380A, 3, "Uruguay"}, {0x3C0A, 3, "Paraguay"}, {0x400A, 3, "bolivia"},
    {0x440A, 3, "Salvatore"}, {0x480A, 3, "Honduras"}, {0x4C0A, 3, "Nicaragua"}, {0x500A, 3, "Puerto Rico"},
    {0x0407, 4, "Germany"}, {0x0807, 4, "Switzerland"}, {0x0C07, 4, "Austria"}, {0x1007, 4, "Luxembourg"},
    {0x1407, 4, "Liechtenstein"},
    {0x040C, 5, "France"}, {0x080C, 5, "Belgium"}, {0x0C0C, 5, "Canada"}, {0x100C, 5, "Switzerland"},
    {0x140C, 5, "Luxembourg"},
    {0x0419, 6, "Russia"},
    {0x0416, 7, "Brazil"}, {0x0816, 7, "Portugal"},
    {0x0401, 8, "Arab"},
    {0x0410, 9, "Italy"}, {0x0810, 9, "Swiss"},
    {0x0404, 10, "Taiwan"}, {0x0C04, 10, "HongKong"},
    {0x0412, 11, "Korea"}, {0x0812, 11, "Korea (Johab)"},
    {0x0413, 12, "Dutch (Standard)"}, {0x0813, 12, "Dutch (Belgian)"},
    {0x0421, 13, "Indonesia (Bahasa)"},
    {0x041F, 14, "Turkey"},
};

}  // namespace

const Language* LanguageAt(int index) {
  // The one range check every accessor relies on; null tells callers to use their own default.
  if (index < 0 || index >= kLanguageCount) return nullptr;
  return &kLanguages[static_cast<std::size_t>(index)];
}

std::string LanguageWord(int index) {
  const Language* l = LanguageAt(index);
  return l ? l->word : "English";
}

std::wstring InstallerLanguageCode(int index, bool usesDrSubfolder) {
  const Language* l = LanguageAt(index);
  if (!l) return L"en";
  // With usesDrSubfolder, index 1 yields "jp" in place of the table's "ja", as LanguageCode in
  // InstallerCommandLine.cpp also does.
  if (index == 1 && usesDrSubfolder) return L"jp";
  return l->installerCode;
}

bool ReadsRightToLeft(int index) {
  const Language* language = LanguageAt(index);
  // Right-to-left is keyed on the installer code, so only the entry with "ar" (index 8) returns
  // true.
  return language && std::wstring_view(language->installerCode) == L"ar";
}

std::wstring CaptionFont(int index) {
  const Language* l = LanguageAt(index);
  return l ? l->captionFont : L"Microsoft YaHei";
}

StartLanguage StartLanguageFor(std::uint16_t languageId) {
  // A linear scan in which the first matching id wins; the ids are all distinct, so the order of
  // the table does not matter.
  for (const UiLanguageId& u : kUiLanguages)
    if (u.id == languageId) return {u.index, u.country};
  // An unknown id starts in English (index 0), and the country names the id in decimal: 0x0415
  // gives "Unknown--1045".
  return {0, "Unknown--" + std::to_string(languageId)};
}

// Fallback order: the wanted item if it is in range and visible, else item 0 if visible, else the
// first visible item, else 0 (also for an empty list). Example: visible {false, true, true} with
// wanted 5 gives 1.
int ComboItemFor(int wanted, const std::vector<bool>& visible) {
  const int count = static_cast<int>(visible.size());
  if (wanted >= 0 && wanted < count && visible[static_cast<std::size_t>(wanted)]) return wanted;
  if (count > 0 && visible[0]) return 0;
  for (int i = 0; i < count; ++i)
    if (visible[static_cast<std::size_t>(i)]) return i;
  return 0;
}

int ShippedComboItemFor(int wanted) {
  std::vector<bool> visible;
  // Visibility comes from each table entry's visibleInCombo flag, in table order, so wanted is a
  // language index.
  for (const Language& l : kLanguages) visible.push_back(l.visibleInCombo);
  return ComboItemFor(wanted, visible);
}

LanguageRecord ProductLanguageRecord(int downloaderId, int index, const std::wstring& softwareName) {
  LanguageRecord r;
  // Two downloader ids get a per-user key of their own; id 104 stores "Chinese" only for index 2
  // and "English" for every other index.
  if (downloaderId == 104) {
    r.root = LanguageRecord::Root::CurrentUser;
    r.candidates.push_back({L"", L"Software\\Lumbrevia\\Vantoric Media Studio"});
    r.valueName = L"kCurrentLanguage";
    r.data = index == 2 ? L"Chinese" : L"English";
    return r;
  }
  if (downloaderId >= 113 && downloaderId <= 115) {
    r.root = LanguageRecord::Root::CurrentUser;
    r.candidates.push_back({L"", L"Software\\Quorvelant\\Tessarine"});
    r.valueName = L"Lang";
    const Language* l = LanguageAt(index);
    // Downloaders 113 to 115 store the entry's locale code, or "en_US" for an index outside the
    // table.
    r.data = l ? l->localeCode : L"en_US";
    return r;
  }
  r.root = LanguageRecord::Root::LocalMachine;
  r.valueName = L"Inno Setup: Language";
  r.data = InstallerLanguageCode(index, false);  // "ja" even where the installer was given "jp"
  // The name comes from the configuration service: it may name one key, never a path.
  if (softwareName.find(L'\\') != std::wstring::npos) return r;
  // A name holding a backslash has already returned with root, value name and data set but no
  // candidate key; otherwise "Foo" gives the key "{Foo}_is1".
  const std::wstring id = L"{" + softwareName + L"}_is1";
  // There are two candidates: the 32-bit view under WOW6432Node first, then the native one. Each
  // pair holds the parent path and the full path of the key.
  r.candidates.push_back({L"SoftWare\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                          L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id});
  r.candidates.push_back({L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                          L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id});
  return r;
}

}  // namespace uilang
