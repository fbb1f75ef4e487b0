// What screen readers see of a window: its client area as one accessible object whose
// children are the controls (simple elements, child ids from 1 in layout order) and the
// links inside texts. Layouts are not exposed; a hidden control is there, marked
// invisible, so that child ids stay the same while pages change.
#pragma once

#include <windows.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace qvui {

class Control;
class ControlHost;

// Posted to the window to carry out a default action (wParam: child id) from its own
// message loop, as a click would be, after the screen reader's call has returned.
constexpr UINT kAccessibleAction = WM_APP + 0x3F2;

struct AccessibleItem {
  Control* control = nullptr;
  int link = -1;  // a link of a text control, -1 for the control itself
};

// The exposed items of a window in child-id order (id = index + 1).
std::vector<AccessibleItem> accessibleItems(const ControlHost& host);
// The child id of the control itself, 0 when it is not exposed.
long accessibleChildId(const ControlHost& host, const Control& c);
// Runs the default action of child `id` (a click, a link, opening a list).
void runAccessibleAction(ControlHost& host, long id);

// MSAA role, name, state and value of one item (for the object below and for tests).
long accessibleRole(const AccessibleItem& item);
std::wstring accessibleName(const AccessibleItem& item);
long accessibleState(const ControlHost& host, const AccessibleItem& item);
bool accessibleValue(const AccessibleItem& item, std::wstring& value);

// COM interfaces have no virtual destructor; the object deletes itself in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AccessibleWindow final : public IAccessible {
 public:
  explicit AccessibleWindow(ControlHost* host);
  AccessibleWindow(const AccessibleWindow&) = delete;
  AccessibleWindow& operator=(const AccessibleWindow&) = delete;

  // The window is going: every later call answers that the object is gone.
  void disconnect();

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch: no type information; clients use the IAccessible methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override;
  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

 private:
  ~AccessibleWindow() = default;
  // Checks the object is connected and `child` names itself (item null) or an item.
  HRESULT resolve(const VARIANT& child, AccessibleItem& item, bool& self) const;

  volatile LONG refs_ = 1;
  ControlHost* host_;
};
#pragma GCC diagnostic pop

}  // namespace qvui
