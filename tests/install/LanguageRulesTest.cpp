/*
 * Pins the language table and the rules built on it. These cover mapping a Windows UI language id
 * to a table index and country label, and picking a combo item when the wanted language is hidden.
 * They also cover each row's file, licence, locale and label strings, installer language codes and
 * caption fonts, right-to-left reading, and where each downloader id records the chosen language
 * in the registry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/Localisation.h"

using namespace uilang;

// Several ids share one index: four Spanish variants give 3 and two English ones give 0. An id the
// table lacks falls back to index 0 with "Unknown--" and the id in decimal, so 0x0415 gives
// "Unknown--1045" and 0x0C05 gives "Unknown--3077". Country labels are compared exactly,
// lower-case "bolivia" included.
TEST(StartLanguage, UiLanguageIdGivesIndexAndCountry) {
  struct Case {
    std::uint16_t id;
    int index;
    const char* country;
  };
  const Case cases[] = {
      {0x0409, 0, "America"},  {0x2C09, 0, "Trinidad"},     {0x0411, 1, "Japan"},
      {0x0804, 2, "China"},    {0x0C0A, 3, "Spain"},        {0x040A, 3, "Spain"},
      {0x400A, 3, "bolivia"},  {0x500A, 3, "Puerto Rico"},  {0x0407, 4, "Germany"},
      {0x1407, 4, "Liechtenstein"}, {0x0C0C, 5, "Canada"},  {0x0419, 6, "Russia"},
      {0x0816, 7, "Portugal"}, {0x0401, 8, "Arab"},         {0x0810, 9, "Swiss"},
      {0x0C04, 10, "HongKong"}, {0x0412, 11, "Korea"},      {0x0812, 11, "Korea (Johab)"},
      {0x0813, 12, "Dutch (Belgian)"}, {0x0421, 13, "Indonesia (Bahasa)"}, {0x041F, 14, "Turkey"},
      {0x0415, 0, "Unknown--1045"},    {0x0000, 0, "Unknown--0"}, {0x0C04 + 1, 0, "Unknown--3077"},
  };
  for (const Case& c : cases) {
    const StartLanguage s = StartLanguageFor(c.id);
    EXPECT_EQ(s.index, c.index) << std::hex << c.id;
    EXPECT_EQ(s.country, c.country) << std::hex << c.id;
  }
}

// The fallback order checked here is the wanted item if it exists and is visible, else item 0 if
// visible, else the first visible item, else 0 when none is. Wanted values outside the vector,
// such as -1 and 15, are treated like hidden ones.
TEST(StartLanguage, HiddenComboItemsEndOnEnglish) {
  // The shipped combo: 0..10 visible, 11..14 hidden.
  std::vector<bool> shipped(15, true);
  for (int i = 11; i < 15; ++i) shipped[static_cast<std::size_t>(i)] = false;
  struct Case {
    int wanted;
    std::vector<bool> visible;
    int chosen;
  };
  const Case cases[] = {
      {4, shipped, 4},  {0, shipped, 0},  {10, shipped, 10}, {11, shipped, 0},
      {14, shipped, 0}, {-1, shipped, 0}, {15, shipped, 0},
      {2, {false, false, true, true}, 2},   // wanted visible though item 0 is not
      {3, {false, true, false, false}, 1},  // neither wanted nor item 0: the first visible one
      {1, {false, false}, 0},               // nothing visible
      {0, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComboItemFor(c.wanted, c.visible), c.chosen) << c.wanted;
    // The table's own visibility is the shipped combo's.
    if (c.visible == shipped) {
      EXPECT_EQ(ShippedComboItemFor(c.wanted), c.chosen) << c.wanted;
    }
  }
}

// The sampled rows show that localeCode falls back to en_US for rows such as Italiano, Korean,
// Nederlands and Turkish. They also show that licence heights differ per row and that rows 11, 12
// and 14 are hidden in the combo.
TEST(LanguageTable, RowsMatchTheSkin) {
  struct Case {
    int index;
    const char* file;
    const wchar_t* licence;
    int height;
    bool visible;
    const char* word;
    const char* setting;
    const wchar_t* locale;
    const char* page;
  };
  const Case cases[] = {
      {0, "language_english.xml", L"license_english", 1195, true, "English", "ChangeLanguageToEnglish", L"en_US",
       "product_url_english"},
      {1, "language_japanese.xml", L"license_japanese", 1095, true, "Japanese", "ChangeLanguageToJapanese", L"ja_JP",
       "product_url_japanese"},
      {2, "language_chinese.xml", L"license_chinese", 970, true, "Chinese", "ChangeLanguageToChinese", L"zh_CN",
       "product_url_chinesesimp"},
      {7, "language_portuguese.xml", L"license_portuguese", 1070, true, "Portuguese", "ChangeLanguageToPortuguese",
       L"pt_BR", "product_url_portuguese"},
      {9, "language_italiano.xml", L"license_italiano", 1070, true, "Italiano", "ChangeLanguageToItaliano", L"en_US",
       "product_url_italiano"},
      {10, "language_chinesetrad.xml", L"license_chinesetrad", 970, true, "ChineseTrad", "ChangeLanguageToChineseTrad",
       L"zh_TW", "product_url_chinesetrad"},
      {11, "language_korean.xml", L"license_korean", 1000, false, "Korean", "ChangeLanguageToKorean", L"en_US",
       "product_url_korean"},
      {12, "language_nederland.xml", L"license_nederlands", 1210, false, "Nederlands", "ChangeLanguageToNederlands",
       L"en_US", "product_url_nederlands"},
      {14, "language_turkish.xml", L"license_turkish", 1195, false, "Turkish", "ChangeLanguageToTurkish", L"en_US",
       "product_url_turkish"},
  };
  for (const Case& c : cases) {
    const Language* l = LanguageAt(c.index);
    ASSERT_NE(l, nullptr) << c.index;
    EXPECT_STREQ(l->file, c.file);
    EXPECT_STREQ(l->licenceControl, c.licence);
    EXPECT_EQ(l->licenceHeight, c.height);
    EXPECT_EQ(l->visibleInCombo, c.visible);
    EXPECT_STREQ(l->word, c.word);
    EXPECT_STREQ(l->settingLabel, c.setting);
    EXPECT_STREQ(l->localeCode, c.locale);
    EXPECT_STREQ(l->productPageLabel, c.page);
    EXPECT_EQ(l->comboText[0], L' ') << "combo items start with a blank";
  }
  EXPECT_EQ(std::wstring(LanguageAt(4)->comboText), L" Deutsch");
  // Combo text in a non-Latin script is compared as wide-character escapes, after the same leading
  // blank as the Latin rows.
  EXPECT_EQ(std::wstring(LanguageAt(11)->comboText), L" \uD55C\uAD6D\uC5B4");
  // LanguageAt returns null on both sides of the table's range, so callers must test the pointer
  // before reading a row.
  EXPECT_EQ(LanguageAt(-1), nullptr);
  EXPECT_EQ(LanguageAt(15), nullptr);
}

// Out-of-range indexes fall back to English for the word and to en for the code. The dr flag
// changes only the Japanese code, ja without it and jp with it, and an index the table lacks gets
// the Microsoft YaHei caption font.
TEST(LanguageTable, WordsCodesAndFontsOutsideTheTable) {
  EXPECT_EQ(LanguageWord(4), "German");
  EXPECT_EQ(LanguageWord(15), "English");
  EXPECT_EQ(LanguageWord(-3), "English");
  struct Case {
    int index;
    bool dr;
    const wchar_t* code;
  };
  const Case codes[] = {{0, false, L"en"}, {1, false, L"ja"}, {1, true, L"jp"}, {2, true, L"zhcn"},
                        {10, false, L"zhtw"}, {14, false, L"tr"}, {15, false, L"en"}, {-1, true, L"en"}};
  for (const Case& c : codes) EXPECT_EQ(InstallerLanguageCode(c.index, c.dr), c.code) << c.index << c.dr;
  EXPECT_EQ(CaptionFont(1), L"Meiryo UI");
  EXPECT_EQ(CaptionFont(11), L"batang");
  EXPECT_EQ(CaptionFont(99), L"Microsoft YaHei");
}

// The loop runs from one below the table to one past it, so both out-of-range indexes must read
// left to right too; only index 8, the Arab row in StartLanguage, reads right to left.
TEST(LanguageTable, OnlyArabicReadsRightToLeft) {
  for (int index = -1; index <= kLanguageCount; ++index)
    EXPECT_EQ(ReadsRightToLeft(index), index == 8) << index;
}

// Ids 104 and 113 to 115 write a product-specific key and value under the current user, while 109,
// 116 and 118 write the uninstall entry under the local machine. The data is a word, a locale code
// or a two-letter code by record, with the table's fallbacks: index 10 under 104 gives English,
// and index 9 under 114 gives en_US.
TEST(ProductLanguage, RecordPlaceFollowsDownloaderId) {
  using Root = LanguageRecord::Root;
  struct Case {
    int downloaderId;
    int index;
    Root root;
    std::wstring firstKey;
    std::wstring value;
    std::wstring data;
  };
  // The uninstall key is the product name in braces with an _is1 suffix, under the Wow6432Node
  // branch; the second candidate is the same key without that branch.
  const std::wstring wow = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Krovlin}_is1";
  const Case cases[] = {
      {104, 2, Root::CurrentUser, L"Software\\Lumbrevia\\Vantoric Media Studio", L"kCurrentLanguage", L"Chinese"},
      {104, 10, Root::CurrentUser, L"Software\\Lumbrevia\\Vantoric Media Studio", L"kCurrentLanguage", L"English"},
      {113, 7, Root::CurrentUser, L"Software\\Quorvelant\\Tessarine", L"Lang", L"pt_BR"},
      {114, 9, Root::CurrentUser, L"Software\\Quorvelant\\Tessarine", L"Lang", L"en_US"},
      {115, 1, Root::CurrentUser, L"Software\\Quorvelant\\Tessarine", L"Lang", L"ja_JP"},
      {109, 1, Root::LocalMachine, wow, L"Inno Setup: Language", L"ja"},
      {118, 1, Root::LocalMachine, wow, L"Inno Setup: Language", L"ja"},  // the installer was given "jp"
      {116, 4, Root::LocalMachine, wow, L"Inno Setup: Language", L"de"},
  };
  for (const Case& c : cases) {
    const LanguageRecord r = ProductLanguageRecord(c.downloaderId, c.index, L"Krovlin");
    EXPECT_EQ(r.root, c.root) << c.downloaderId;
    ASSERT_FALSE(r.candidates.empty()) << c.downloaderId;
    EXPECT_EQ(r.candidates[0].key, c.firstKey) << c.downloaderId;
    EXPECT_EQ(r.valueName, c.value);
    EXPECT_EQ(r.data, c.data) << c.downloaderId << " " << c.index;
  }
  // Each candidate pairs a probeKey, spelled with different letter case from the key it leads to,
  // with the full key, and the Wow6432Node candidate is listed first.
  const LanguageRecord inno = ProductLanguageRecord(109, 0, L"Krovlin");
  ASSERT_EQ(inno.candidates.size(), 2u);
  EXPECT_EQ(inno.candidates[0].probeKey, L"SoftWare\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  EXPECT_EQ(inno.candidates[1].probeKey, L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  EXPECT_EQ(inno.candidates[1].key, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Krovlin}_is1");
  // A product name from the service cannot reach another key.
  EXPECT_TRUE(ProductLanguageRecord(109, 0, L"..\\..\\Run").candidates.empty());
}
