// The display languages: the language table, the start language from the user's UI
// language, the combo item a start language ends on, and where the installed product's
// language is recorded. Plain rules, no window and no registry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uilang {

constexpr int kLanguageCount = 15;

struct Language {
  const wchar_t* comboText;       // item of language_combox, with its leading blank
  const char* file;               // in the skin's "language\" folder
  const wchar_t* licenceControl;  // rich edit of License.xml
  int licenceHeight;              // fixed height of license_text_layout
  const wchar_t* captionFont;     // carousel captions
  bool visibleInCombo;
  const char* word;               // "SetLanguage" event
  const char* settingLabel;       // "LanguageSetting" event
  const wchar_t* installerCode;   // /LANG= of the product installer
  const wchar_t* localeCode;      // the product's own language setting
  const char* productPageLabel;   // embedded configuration label with the product page address
};

// Row `index`, or nullptr outside 0..14.
const Language* LanguageAt(int index);

// "English" outside the table.
std::string LanguageWord(int index);
// Installer language code; "jp" in place of "ja" for builds with the "DR\" sub-folder, "en"
// outside the table.
std::wstring InstallerLanguageCode(int index, bool usesDrSubfolder);
// "Microsoft YaHei" outside the table.
std::wstring CaptionFont(int index);
// Whether the window shows the language right to left, mirrored (Arabic); false outside
// the table.
bool ReadsRightToLeft(int index);

struct StartLanguage {
  int index = 0;
  std::string country;  // label of the "Country" event
};
// The user's UI language id to a language index and country label; an unknown id gives
// index 0 and "Unknown--" with the id in decimal.
StartLanguage StartLanguageFor(std::uint16_t languageId);

// The combo item a wanted index ends on, given which items are visible: the wanted one if
// visible, else item 0 if visible, else the first visible one; 0 when none is visible.
int ComboItemFor(int wanted, const std::vector<bool>& visible);
// The same for the combo of the shipped layout (the table's visibleInCombo): where a run
// without the window lands when it starts where the window would.
int ShippedComboItemFor(int wanted);

// Where the installed product's language is recorded.
struct LanguageRecord {
  enum class Root { CurrentUser, LocalMachine };
  Root root = Root::LocalMachine;
  // Key names to probe in order (uninstall keys), each with the key to write when the
  // probe opens; one entry with an empty probe for the user keys (written directly). No
  // candidate: nothing may be written.
  struct Candidate {
    std::wstring probeKey;
    std::wstring key;
  };
  std::vector<Candidate> candidates;
  std::wstring valueName;
  std::wstring data;
};
LanguageRecord ProductLanguageRecord(int downloaderId, int index, const std::wstring& softwareName);

}  // namespace uilang
