// What screen readers see of a window: its client area as one accessible object whose
// children are the controls (simple elements, child ids from 1 in layout order) and the
// links inside texts. Layouts are not exposed; a hidden control is there, marked
// invisible, so that child ids stay the same while pages change. A hidden label that
// names another control ("labelledby") is read as that control's name, not on its own.
// A combo's drop-down list is an object of its own window.
#pragma once

#include <windows.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace qvui {

class Combo;
class ComboPopup;
class Control;
class ControlHost;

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
// The items of a combo's list in child-id order: the indexes of its visible items.
std::vector<int> accessibleListItems(const Combo& combo);

// MSAA role, name, state and value of one item (for the object below and for tests).
long accessibleRole(const AccessibleItem& item);
std::wstring accessibleName(const AccessibleItem& item);
long accessibleState(const ControlHost& host, const AccessibleItem& item);
bool accessibleValue(const AccessibleItem& item, std::wstring& value);

// COM interfaces have no virtual destructor; the objects delete themselves in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// What every accessible object of ours shares: its reference count, no type information,
// and the properties none of them has (help, shortcuts, names set from outside).
class AccessibleObject : public IAccessible {
 public:
  AccessibleObject(const AccessibleObject&) = delete;
  AccessibleObject& operator=(const AccessibleObject&) = delete;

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
  // IAccessible: what no object of ours has.
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

 protected:
  AccessibleObject() = default;
  virtual ~AccessibleObject() = default;
  // False once the window the object describes is gone.
  virtual bool connected() const = 0;

 private:
  volatile LONG refs_ = 1;
};

// The answer to WM_GETOBJECT for `object`.
LRESULT accessibleObjectResult(IAccessible* object, WPARAM wParam);

class AccessibleWindow final : public AccessibleObject {
 public:
  explicit AccessibleWindow(ControlHost* host);

  // The window is going: every later call answers that the object is gone.
  void disconnect();

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;

 private:
  ~AccessibleWindow() override = default;
  bool connected() const override;
  // Checks the object is connected and `child` names itself (item null) or an item.
  HRESULT resolve(const VARIANT& child, AccessibleItem& item, bool& self) const;

  ControlHost* host_;
};

// The list a combo drops down: a list whose items (child ids from 1) are the combo's
// visible items, the combo's selected one marked selected and the one under the keyboard
// (or mouse) focused.
class AccessibleComboList final : public AccessibleObject {
 public:
  explicit AccessibleComboList(ComboPopup* popup);

  // The list window is going: every later call answers that the object is gone.
  void disconnect();

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;

 private:
  ~AccessibleComboList() override = default;
  bool connected() const override;
  // Checks the object is connected and `child` names itself (index -1) or an item (its
  // index in the combo).
  HRESULT resolve(const VARIANT& child, int& index) const;

  ComboPopup* popup_;
};
#pragma GCC diagnostic pop

}  // namespace qvui
