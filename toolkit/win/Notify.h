// Notifications controls raise to their window, delivered synchronously on the UI thread.
#pragma once

#include <windows.h>

#include <string>

namespace qvui {

class Control;

// The notification types controls raise.
namespace notify {
constexpr wchar_t kClick[] = L"click";
constexpr wchar_t kLink[] = L"link";                  // wParam: index of the link in the text
constexpr wchar_t kItemSelect[] = L"itemselect";      // wParam: new index, lParam: old index
constexpr wchar_t kSelectChanged[] = L"selectchanged";
constexpr wchar_t kHeaderClick[] = L"headerclick";
constexpr wchar_t kItemActivate[] = L"itemactivate";
constexpr wchar_t kSetFocus[] = L"setfocus";
constexpr wchar_t kKillFocus[] = L"killfocus";
constexpr wchar_t kTextChanged[] = L"textchanged";
}  // namespace notify

struct Notification {
  std::wstring type;
  Control* sender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class NotifyTarget {
 public:
  virtual void Notify(Notification& msg) = 0;

 protected:
  ~NotifyTarget() = default;
};

}  // namespace qvui
