/*
 * Exposes a window's controls, and a combo's drop-down list, to screen readers through
 * IAccessible. accessibleItems walks the host's control tree into a flat list in which each
 * exposed control is followed by its links, and a child id is that list's index plus one. Each
 * AccessibleWindow call rebuilds the list and resolves the VARIANT child against it, so ids follow
 * the current layout. AccessibleObject holds the reference count and the properties neither object
 * has; after disconnect both objects answer RPC_E_DISCONNECTED. Default actions are not run inside
 * the client's call but posted as kAccessibleAction to the described window.
 */
#include "win/Accessible.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/Text.h"
#include "win/Combo.h"
#include "win/ComboPopup.h"
#include "win/Control.h"
#include "win/ControlHost.h"
#include "win/SpokenText.h"
#include "win/WindowMessages.h"

namespace qvui {
namespace {

// A hidden control that some control names through labelledBy is left out, because its text is
// read as that control's name; a visible label stays exposed. Otherwise the control decides for
// itself.
bool exposed(const Control& c, const std::set<std::wstring>& labels) {
  if (!c.isVisible() && labels.count(c.name())) return false;  // read as the name of what it labels
  return c.accessibleExposed();
}

// A control without words of its own is named by the static text read next to it, on the
// side its kind says.
std::wstring labelBeside(const Control& c) {
  const Control::LabelSide side = c.accessibleLabelSide();
  if (!c.host() || side == Control::LabelSide::None) return {};
  // Builds the whole item list again, so each lookup costs a walk of the host's tree.
  const std::vector<AccessibleItem> items = accessibleItems(*c.host());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Only the control's own entry is matched, never one of its links.
    if (items[i].control != &c || items[i].link >= 0) continue;
    // For LabelSide::Before at i == 0, i - 1 wraps to the largest size_t, which the range check on
    // the next line turns into "no label".
    const std::size_t j = side == Control::LabelSide::After ? i + 1 : i - 1;
    // A neighbour that is a link gives no label, so the links listed right after a text control
    // are never read as its label.
    if (j >= items.size() || items[j].link >= 0) return {};
    const Control* label = items[j].control;
    // Only static text names the control; any other neighbour gives an empty name, so
    // accessibleName falls back to the control's name.
    return label->accessibleRole() == ROLE_SYSTEM_STATICTEXT ? spokenWords(label->text()) : std::wstring();
  }
  return {};
}

// The length is passed explicitly, so the copy does not stop at an embedded null;
// SysAllocStringLen returns null when allocation fails.
BSTR toBstr(const std::wstring& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// An empty string gives S_FALSE with a null out, which MSAA reads as "no value". A failed
// allocation gives E_OUTOFMEMORY.
HRESULT answer(const std::wstring& s, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (s.empty()) return S_FALSE;
  *out = toBstr(s);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Moving among simple elements with ids 1..count, from the object itself or one of them.
HRESULT navigate(long dir, long from, long count, VARIANT* end) {
  // FIRSTCHILD and LASTCHILD apply only from the object itself, and NEXT and PREVIOUS only from an
  // element. Example: with count 3, NEXT from 3 gives 4, which is out of range, so the result is
  // S_FALSE. FIRSTCHILD from self with count 0 also ends at S_FALSE. `end` is not checked here;
  // every caller checks it first.
  const bool self = from == CHILDID_SELF;
  long to = 0;
  switch (dir) {
    case NAVDIR_FIRSTCHILD: to = self ? 1 : 0; break;
    case NAVDIR_LASTCHILD: to = self ? count : 0; break;
    case NAVDIR_NEXT: to = self ? 0 : from + 1; break;
    case NAVDIR_PREVIOUS: to = self ? 0 : from - 1; break;
    // Spatial directions such as NAVDIR_UP are not supported.
    default: return DISP_E_MEMBERNOTFOUND;
  }
  // 0 marks a move that has no target, so this single range check covers it along with stepping
  // past either end.
  if (to < 1 || to > count) return S_FALSE;
  end->vt = VT_I4;
  end->lVal = to;
  return S_OK;
}

// A rectangle of a window's client area in screen coordinates.
void screenLocation(HWND hwnd, const RECT& rc, long* left, long* top, long* width, long* height) {
  // Only the top-left corner is converted; width and height carry over unchanged.
  POINT topLeft{rc.left, rc.top};
  ClientToScreen(hwnd, &topLeft);
  *left = topLeft.x;
  *top = topLeft.y;
  *width = rc.right - rc.left;
  *height = rc.bottom - rc.top;
}

// Every link answers "Jump". An empty answer from a control means it has no action, and
// accDoDefaultAction refuses it.
std::wstring defaultAction(const AccessibleItem& item) {
  return item.link >= 0 ? L"Jump" : item.control->accessibleDefaultAction();
}

}  // namespace

// Two passes are needed: every labelledBy target must be known before any control is judged,
// whether the label comes earlier or later in the walk. Example: the controls A, then T with two
// links, then B give ids A=1, T=2, T's link 0=3, T's link 1=4, B=5.
std::vector<AccessibleItem> accessibleItems(const ControlHost& host) {
  std::vector<AccessibleItem> items;
  if (!host.root()) return items;
  std::set<std::wstring> labels;
  host.root()->forEach([&](Control& c) {
    // The set collapses several controls that point at the same label.
    if (!c.labelledBy().empty()) labels.insert(c.labelledBy());
  });
  host.root()->forEach([&](Control& c) {
    if (!exposed(c, labels)) return;
    // The control's own entry comes before its links, so links always follow their control
    // directly.
    items.push_back({&c, -1});
    for (int i = 0; i < c.linkCount(); ++i) items.push_back({&c, i});
  });
  return items;
}

// Returns the id of the control's own entry only; a link's id is never returned, and 0 means the
// control is not exposed.
long accessibleChildId(const ControlHost& host, const Control& c) {
  const std::vector<AccessibleItem> items = accessibleItems(host);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].control == &c && items[i].link < 0) return static_cast<long>(i + 1);
  return 0;
}

long accessibleRole(const AccessibleItem& item) {
  // Every link reports the link role, whatever its control's role is.
  return item.link >= 0 ? ROLE_SYSTEM_LINK : item.control->accessibleRole();
}

// Names are tried in order: link text, the words of the labelledBy target, the control's own
// words, the trimmed tooltip, the static text beside it, and finally the control's name. Each step
// is used only when it yields a non-empty string.
std::wstring accessibleName(const AccessibleItem& item) {
  const Control* c = item.control;
  if (item.link >= 0) return c->linkText(item.link);
  // Named by the layout: the words of the control it points to.
  if (!c->labelledBy().empty() && c->host()) {
    // find can return a hidden label; that is how a hidden labelledBy target still names the
    // control.
    if (const Control* label = c->host()->find(c->labelledBy())) {
      std::wstring words = spokenWords(label->text());
      if (!words.empty()) return words;
    }
  }
  std::wstring words = c->accessibleWords();
  if (!words.empty()) return words;
  if (!c->tooltip().empty()) return std::wstring(qv::platform::trim(c->tooltip()));
  std::wstring label = labelBeside(*c);
  if (!label.empty()) return label;
  return c->name();
}

long accessibleState(const ControlHost& host, const AccessibleItem& item) {
  const Control* c = item.control;
  long state = 0;
  // isShown here differs from the isVisible test in exposed, so a hidden control stays listed but
  // is marked invisible.
  if (!c->isShown()) state |= STATE_SYSTEM_INVISIBLE;
  if (!c->isEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
  const bool focusable = c->takesFocus() && c->isEnabled() && c->isShown();
  if (focusable) state |= STATE_SYSTEM_FOCUSABLE;
  // The trailing hwnd test matters: with a null hwnd, GetFocus() returning null would otherwise
  // count as equal.
  const bool focused = host.focused() == c && GetFocus() == host.hwnd() && host.hwnd();
  if (item.link >= 0) {
    state |= STATE_SYSTEM_LINKED;
    // Of a control's links, only the one the control reports as focused gets the focus bit. Links
    // never take the control's own state bits.
    if (focused && c->focusedLink() == item.link) state |= STATE_SYSTEM_FOCUSED;
    return state;
  }
  if (focused) state |= STATE_SYSTEM_FOCUSED;
  // Control-specific bits are added last, on top of the generic ones.
  return state | c->accessibleState();
}

bool accessibleValue(const AccessibleItem& item, std::wstring& value) {
  // Links never have a value.
  return item.link < 0 && item.control->accessibleValue(value);
}

// The id is looked up in the item list as it stands when this runs. An out-of-range id, or a
// disabled or hidden control, is ignored without error.
void runAccessibleAction(ControlHost& host, long id) {
  const std::vector<AccessibleItem> items = accessibleItems(host);
  if (id < 1 || static_cast<std::size_t>(id) > items.size()) return;
  const AccessibleItem item = items[static_cast<std::size_t>(id - 1)];
  Control* c = item.control;
  if (!c->isEnabled() || !c->isShown()) return;
  if (item.link >= 0) c->activateLink(item.link);
  else c->doAccessibleDefaultAction();
}

// The interface ids come from the headers: the system's import library also names
// IID_IAccessible, as a function, and would win at link time.
HRESULT AccessibleObject::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // All three ids return the same pointer, because IAccessible derives from IDispatch, which
  // derives from IUnknown.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
    *out = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 1, so the creator holds the first reference. The interlocked calls keep the
// count exact when clients on other threads add or release references.
ULONG AccessibleObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG AccessibleObject::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  // Deletes through AccessibleObject's virtual destructor, so the derived object is destroyed in
  // full.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT AccessibleObject::GetTypeInfoCount(UINT* count) {
  // Reports zero type infos, matching the E_NOTIMPL of the other IDispatch methods.
  if (!count) return E_INVALIDARG;
  *count = 0;
  return S_OK;
}

HRESULT AccessibleObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT AccessibleObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT AccessibleObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_NOTIMPL; }

HRESULT AccessibleObject::get_accHelp(VARIANT, BSTR* help) {
  if (help) *help = nullptr;
  // S_FALSE means "no help" while the window exists.
  return connected() ? S_FALSE : RPC_E_DISCONNECTED;
}

HRESULT AccessibleObject::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
  if (file) *file = nullptr;
  if (topic) *topic = 0;
  return connected() ? S_FALSE : RPC_E_DISCONNECTED;
}

HRESULT AccessibleObject::get_accKeyboardShortcut(VARIANT, BSTR* shortcut) {
  if (shortcut) *shortcut = nullptr;
  return connected() ? S_FALSE : RPC_E_DISCONNECTED;
}

// Names and values cannot be set from outside; only a disconnected object answers differently.
HRESULT AccessibleObject::put_accName(VARIANT, BSTR) { return connected() ? E_NOTIMPL : RPC_E_DISCONNECTED; }

HRESULT AccessibleObject::put_accValue(VARIANT, BSTR) { return connected() ? E_NOTIMPL : RPC_E_DISCONNECTED; }

LRESULT accessibleObjectResult(IAccessible* object, WPARAM wParam) {
  // wParam is the one WM_GETOBJECT passed in.
  LRESULT r = LresultFromObject(__uuidof(IAccessible), wParam, object);
  // Not every system takes the in-process request form; the marshalled form works for
  // every caller.
  if (FAILED(static_cast<HRESULT>(r)) && wParam != 0) r = LresultFromObject(__uuidof(IAccessible), 0, object);
  return r;
}

// host_ is not owned; it stays in use until disconnect clears it.
AccessibleWindow::AccessibleWindow(ControlHost* host) : host_(host) {}

void AccessibleWindow::disconnect() { host_ = nullptr; }

// The object counts as connected only while there is a host and that host has a window.
bool AccessibleWindow::connected() const { return host_ && host_->hwnd(); }

// Only VT_I4 ids are accepted. `item` is left untouched when `self` is set. Example: with 5 items,
// id 5 gives items[4], while 6 or a negative id gives E_INVALIDARG.
HRESULT AccessibleWindow::resolve(const VARIANT& child, AccessibleItem& item, bool& self) const {
  if (!host_ || !host_->hwnd()) return RPC_E_DISCONNECTED;
  if (child.vt != VT_I4) return E_INVALIDARG;
  self = child.lVal == CHILDID_SELF;
  if (self) return S_OK;
  const std::vector<AccessibleItem> items = accessibleItems(*host_);
  if (child.lVal < 1 || static_cast<std::size_t>(child.lVal) > items.size()) return E_INVALIDARG;
  item = items[static_cast<std::size_t>(child.lVal - 1)];
  return S_OK;
}

HRESULT AccessibleWindow::get_accParent(IDispatch** parent) {
  if (!parent) return E_INVALIDARG;
  *parent = nullptr;
  if (!host_ || !host_->hwnd()) return RPC_E_DISCONNECTED;
  // The window's frame, as the system describes it.
  return CreateStdAccessibleObject(host_->hwnd(), OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT AccessibleWindow::get_accChildCount(long* count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  if (!host_ || !host_->hwnd()) return RPC_E_DISCONNECTED;
  *count = static_cast<long>(accessibleItems(*host_).size());
  return S_OK;
}

HRESULT AccessibleWindow::get_accChild(VARIANT child, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  // The object itself is not a child of itself.
  if (self) return E_INVALIDARG;
  return S_FALSE;  // simple elements: the client asks this object about them by id
}

HRESULT AccessibleWindow::get_accName(VARIANT child, BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  if (self) {
    const int n = GetWindowTextLengthW(host_->hwnd());
    // n + 1 leaves room for GetWindowTextW's terminating null. The resize then keeps only the
    // characters actually copied, which drops that null and any shortfall. An empty title becomes
    // S_FALSE through answer.
    std::wstring title(static_cast<std::size_t>(n) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(host_->hwnd(), title.data(), n + 1)));
    return answer(title, name);
  }
  return answer(accessibleName(item), name);
}

HRESULT AccessibleWindow::get_accValue(VARIANT child, BSTR* value) {
  if (!value) return E_INVALIDARG;
  *value = nullptr;
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  std::wstring v;
  // Unlike answer, an empty value the control reports is returned as an empty BSTR with S_OK. The
  // object itself and links give DISP_E_MEMBERNOTFOUND.
  if (self || !accessibleValue(item, v)) return DISP_E_MEMBERNOTFOUND;
  *value = toBstr(v);
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT AccessibleWindow::get_accDescription(VARIANT child, BSTR* description) {
  if (!description) return E_INVALIDARG;
  *description = nullptr;
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  // The tooltip, when the name came from somewhere else.
  if (self || item.link >= 0 || item.control->tooltip() == accessibleName(item)) return S_FALSE;
  return answer(item.control->tooltip(), description);
}

HRESULT AccessibleWindow::get_accRole(VARIANT child, VARIANT* role) {
  if (!role) return E_INVALIDARG;
  VariantInit(role);
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  role->vt = VT_I4;
  // The object itself is the window's client area.
  role->lVal = self ? ROLE_SYSTEM_CLIENT : accessibleRole(item);
  return S_OK;
}

HRESULT AccessibleWindow::get_accState(VARIANT child, VARIANT* state) {
  if (!state) return E_INVALIDARG;
  VariantInit(state);
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  state->vt = VT_I4;
  if (self) {
    const HWND hwnd = host_->hwnd();
    long s = STATE_SYSTEM_FOCUSABLE;
    if (!IsWindowVisible(hwnd)) s |= STATE_SYSTEM_INVISIBLE;
    // The window reads focused only when it has keyboard focus and no control holds the host's
    // focus, so the window and a control never both read focused.
    if (GetFocus() == hwnd && !host_->focused()) s |= STATE_SYSTEM_FOCUSED;
    state->lVal = s;
  } else {
    state->lVal = accessibleState(*host_, item);
  }
  return S_OK;
}

HRESULT AccessibleWindow::get_accFocus(VARIANT* child) {
  if (!child) return E_INVALIDARG;
  VariantInit(child);
  if (!host_ || !host_->hwnd()) return RPC_E_DISCONNECTED;
  const HWND focus = GetFocus();
  // When focus is in a child window of the host, the answer is the object itself unless a control
  // holds the host's focus.
  if (!focus || (focus != host_->hwnd() && !IsChild(host_->hwnd(), focus))) return S_FALSE;  // VT_EMPTY
  child->vt = VT_I4;
  child->lVal = CHILDID_SELF;
  if (Control* c = host_->focused()) {
    const std::vector<AccessibleItem> items = accessibleItems(*host_);
    const int link = c->focusedLink();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The last match wins. A control's own entry matches through link < 0, but its focused link
      // comes later in the list and overrides it. Example: T at id 2 with focused link 1 gives id
      // 4.
      if (items[i].control == c && (items[i].link == link || items[i].link < 0)) child->lVal = static_cast<long>(i + 1);
    }
  }
  return S_OK;
}

HRESULT AccessibleWindow::get_accSelection(VARIANT* children) {
  if (!children) return E_INVALIDARG;
  VariantInit(children);
  // Nothing in the window is ever selectable.
  return host_ ? S_FALSE : RPC_E_DISCONNECTED;
}

HRESULT AccessibleWindow::get_accDefaultAction(VARIANT child, BSTR* action) {
  if (!action) return E_INVALIDARG;
  *action = nullptr;
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  if (self) return S_FALSE;
  return answer(defaultAction(item), action);
}

HRESULT AccessibleWindow::accSelect(long flags, VARIANT child) {
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  // Only SELFLAG_TAKEFOCUS on its own is accepted; any other flag, or a combination, is rejected.
  if (self || flags != SELFLAG_TAKEFOCUS) return E_INVALIDARG;
  Control* c = item.control;
  // S_FALSE when the control cannot take focus now.
  if (!c->takesFocus() || !c->isEnabled() || !c->isShown()) return S_FALSE;
  if (item.link >= 0) c->enterFocus(true);
  host_->setFocus(c);
  return S_OK;
}

HRESULT AccessibleWindow::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
  if (!left || !top || !width || !height) return E_INVALIDARG;
  *left = *top = *width = *height = 0;
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  RECT rc{};
  if (self) {
    GetClientRect(host_->hwnd(), &rc);
  } else {
    // pos() is taken in the host window's client coordinates, which screenLocation then converts
    // to the screen. A link's rectangle replaces the control's only when linkRect succeeds.
    rc = item.control->pos();
    RECT linkRc;
    if (item.link >= 0 && item.control->linkRect(item.link, linkRc)) rc = linkRc;
  }
  screenLocation(host_->hwnd(), rc, left, top, width, height);
  return S_OK;
}

HRESULT AccessibleWindow::accNavigate(long dir, VARIANT start, VARIANT* end) {
  if (!end) return E_INVALIDARG;
  VariantInit(end);
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(start, item, self);
  if (FAILED(hr)) return hr;
  // For an element, start.lVal is its child id, checked by resolve.
  return navigate(dir, self ? CHILDID_SELF : start.lVal, static_cast<long>(accessibleItems(*host_).size()), end);
}

HRESULT AccessibleWindow::accHitTest(long left, long top, VARIANT* child) {
  if (!child) return E_INVALIDARG;
  VariantInit(child);
  if (!host_ || !host_->hwnd()) return RPC_E_DISCONNECTED;
  POINT pt{left, top};
  // Hit testing works in client coordinates. A point outside the client area is S_FALSE; a point
  // inside but on no item is the object itself.
  ScreenToClient(host_->hwnd(), &pt);
  RECT client;
  GetClientRect(host_->hwnd(), &client);
  if (!PtInRect(&client, pt)) return S_FALSE;
  child->vt = VT_I4;
  child->lVal = CHILDID_SELF;
  const std::vector<AccessibleItem> items = accessibleItems(*host_);
  // The innermost shown item under the point: links before their text, later (nested)
  // controls before earlier ones.
  for (std::size_t i = items.size(); i-- > 0;) {
    const AccessibleItem& it = items[i];
    if (!it.control->isShown()) continue;
    RECT rc = it.control->pos();
    // linkRect writes into rc on success. A link with no rectangle is skipped rather than tested
    // with its control's rectangle.
    if (it.link >= 0 && !it.control->linkRect(it.link, rc)) continue;
    if (PtInRect(&rc, pt)) {
      child->lVal = static_cast<long>(i + 1);
      break;
    }
  }
  return S_OK;
}

HRESULT AccessibleWindow::accDoDefaultAction(VARIANT child) {
  AccessibleItem item;
  bool self = false;
  const HRESULT hr = resolve(child, item, self);
  if (FAILED(hr)) return hr;
  // A missing action gives DISP_E_MEMBERNOTFOUND, while a disabled or hidden control gives E_FAIL.
  if (self || defaultAction(item).empty()) return DISP_E_MEMBERNOTFOUND;
  if (!item.control->isEnabled() || !item.control->isShown()) return E_FAIL;
  // Carried out by the window's own loop, so a click that opens a modal box does not run
  // inside the screen reader's call.
  return PostMessageW(host_->hwnd(), kAccessibleAction, static_cast<WPARAM>(child.lVal), 0) ? S_OK : E_FAIL;
}

// Null entries are skipped along with invisible ones, and the indexes come out in ascending order.
std::vector<int> accessibleListItems(const Combo& combo) {
  std::vector<int> items;
  for (int i = 0; i < combo.itemCount(); ++i)
    if (combo.item(i) && combo.item(i)->isVisible()) items.push_back(i);
  return items;
}

namespace {

std::wstring listItemName(const ListLabelElement& item) {
  // Falls back to the trimmed tooltip when the item has no spoken words.
  std::wstring name = spokenWords(item.text());
  return name.empty() ? std::wstring(qv::platform::trim(item.tooltip())) : name;
}

// Example: with visible indexes [1, 4, 7], index 7 gives id 3, while index 5, or any index that is
// not visible, gives 0.
long listChildId(const Combo& combo, int index) {
  const std::vector<int> items = accessibleListItems(combo);
  const auto at = std::find(items.begin(), items.end(), index);
  return at == items.end() ? 0 : static_cast<long>(at - items.begin() + 1);
}

}  // namespace

// popup_ is not owned; it stays in use until disconnect clears it.
AccessibleComboList::AccessibleComboList(ComboPopup* popup) : popup_(popup) {}

void AccessibleComboList::disconnect() { popup_ = nullptr; }

bool AccessibleComboList::connected() const { return popup_ && popup_->hwnd(); }

// index is -1 for the object itself. Example: with visible indexes [1, 4, 7], id 2 gives combo
// index 4.
HRESULT AccessibleComboList::resolve(const VARIANT& child, int& index) const {
  if (!connected()) return RPC_E_DISCONNECTED;
  if (child.vt != VT_I4) return E_INVALIDARG;
  index = -1;
  if (child.lVal == CHILDID_SELF) return S_OK;
  const std::vector<int> items = accessibleListItems(popup_->combo());
  if (child.lVal < 1 || static_cast<std::size_t>(child.lVal) > items.size()) return E_INVALIDARG;
  index = items[static_cast<std::size_t>(child.lVal - 1)];
  return S_OK;
}

HRESULT AccessibleComboList::get_accParent(IDispatch** parent) {
  if (!parent) return E_INVALIDARG;
  *parent = nullptr;
  if (!connected()) return RPC_E_DISCONNECTED;
  return CreateStdAccessibleObject(popup_->hwnd(), OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT AccessibleComboList::get_accChildCount(long* count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  if (!connected()) return RPC_E_DISCONNECTED;
  *count = static_cast<long>(accessibleListItems(popup_->combo()).size());
  return S_OK;
}

HRESULT AccessibleComboList::get_accChild(VARIANT child, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  return index < 0 ? E_INVALIDARG : S_FALSE;  // simple elements
}

HRESULT AccessibleComboList::get_accName(VARIANT child, BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  Combo& combo = popup_->combo();
  // The list is called what its combo is called.
  if (index < 0) return answer(accessibleName({&combo, -1}), name);
  // item(index) is non-null here because resolve yields only indexes taken from
  // accessibleListItems, which skips null items.
  return answer(listItemName(*combo.item(index)), name);
}

HRESULT AccessibleComboList::get_accValue(VARIANT child, BSTR* value) {
  if (!value) return E_INVALIDARG;
  *value = nullptr;
  int index = -1;
  const HRESULT hr = resolve(child, index);
  // Neither the list nor its items have a value.
  return FAILED(hr) ? hr : DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleComboList::get_accDescription(VARIANT child, BSTR* description) {
  if (!description) return E_INVALIDARG;
  *description = nullptr;
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  if (index < 0) return S_FALSE;
  // The tooltip, when it says more than the name.
  const ListLabelElement& item = *popup_->combo().item(index);
  const std::wstring tip(qv::platform::trim(item.tooltip()));
  // A tooltip that equals the name, for example when the name came from that tooltip, is not
  // repeated. An empty tooltip also gives S_FALSE.
  return tip == listItemName(item) ? S_FALSE : answer(tip, description);
}

HRESULT AccessibleComboList::get_accRole(VARIANT child, VARIANT* role) {
  if (!role) return E_INVALIDARG;
  VariantInit(role);
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  role->vt = VT_I4;
  role->lVal = index < 0 ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM;
  return S_OK;
}

HRESULT AccessibleComboList::get_accState(VARIANT child, VARIANT* state) {
  if (!state) return E_INVALIDARG;
  VariantInit(state);
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  const HWND hwnd = popup_->hwnd();
  const bool hasFocus = GetFocus() == hwnd;
  long s = STATE_SYSTEM_FOCUSABLE;
  if (index < 0) {
    if (!IsWindowVisible(hwnd)) s |= STATE_SYSTEM_INVISIBLE;
    // The list itself reads focused only when the hot index is not a visible item.
    if (hasFocus && !listChildId(popup_->combo(), popup_->hot())) s |= STATE_SYSTEM_FOCUSED;
  } else {
    s |= STATE_SYSTEM_SELECTABLE;
    if (index == popup_->combo().selectedIndex()) s |= STATE_SYSTEM_SELECTED;
    // The hot item is always hot-tracked, and it is focused only while the popup has keyboard
    // focus.
    if (index == popup_->hot()) s |= STATE_SYSTEM_HOTTRACKED | (hasFocus ? STATE_SYSTEM_FOCUSED : 0);
    RECT client, rc = popup_->itemRect(index), shown;
    GetClientRect(hwnd, &client);
    // An item whose rectangle misses the client area entirely is marked offscreen.
    if (!IntersectRect(&shown, &client, &rc)) s |= STATE_SYSTEM_OFFSCREEN;  // scrolled out of the list
  }
  state->vt = VT_I4;
  state->lVal = s;
  return S_OK;
}

HRESULT AccessibleComboList::get_accFocus(VARIANT* child) {
  if (!child) return E_INVALIDARG;
  VariantInit(child);
  if (!connected()) return RPC_E_DISCONNECTED;
  if (GetFocus() != popup_->hwnd()) return S_FALSE;  // VT_EMPTY
  const long id = listChildId(popup_->combo(), popup_->hot());
  child->vt = VT_I4;
  // A hot index that is not a visible item falls back to the list itself.
  child->lVal = id ? id : CHILDID_SELF;
  return S_OK;
}

HRESULT AccessibleComboList::get_accSelection(VARIANT* children) {
  if (!children) return E_INVALIDARG;
  VariantInit(children);
  if (!connected()) return RPC_E_DISCONNECTED;
  const Combo& combo = popup_->combo();
  const long id = listChildId(combo, combo.selectedIndex());
  if (!id) return S_FALSE;  // the selected item is hidden: nothing selected in the list
  children->vt = VT_I4;
  children->lVal = id;
  return S_OK;
}

HRESULT AccessibleComboList::get_accDefaultAction(VARIANT child, BSTR* action) {
  if (!action) return E_INVALIDARG;
  *action = nullptr;
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  // Each item offers "Select"; the list itself offers no action.
  return index < 0 ? S_FALSE : answer(L"Select", action);
}

HRESULT AccessibleComboList::accSelect(long flags, VARIANT child) {
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  // The flags must include at least one of TAKEFOCUS and TAKESELECTION, and nothing else.
  if (index < 0 || !(flags & (SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION)) ||
      (flags & ~(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION)))
    return E_INVALIDARG;
  // Choosing closes the list: as a click would, from the list's own loop.
  if (flags & SELFLAG_TAKESELECTION) return accDoDefaultAction(child);
  // Taking focus only moves the hot item; the selection stays as it is.
  popup_->setHot(index);
  return S_OK;
}

HRESULT AccessibleComboList::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
  if (!left || !top || !width || !height) return E_INVALIDARG;
  *left = *top = *width = *height = 0;
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  RECT rc{};
  // itemRect is in the popup's client coordinates, like its client rectangle.
  if (index < 0) GetClientRect(popup_->hwnd(), &rc);
  else rc = popup_->itemRect(index);
  screenLocation(popup_->hwnd(), rc, left, top, width, height);
  return S_OK;
}

HRESULT AccessibleComboList::accNavigate(long dir, VARIANT start, VARIANT* end) {
  if (!end) return E_INVALIDARG;
  VariantInit(end);
  int index = -1;
  const HRESULT hr = resolve(start, index);
  if (FAILED(hr)) return hr;
  const long count = static_cast<long>(accessibleListItems(popup_->combo()).size());
  // Navigation runs over visible-item ids, not combo indexes.
  return navigate(dir, index < 0 ? CHILDID_SELF : start.lVal, count, end);
}

HRESULT AccessibleComboList::accHitTest(long left, long top, VARIANT* child) {
  if (!child) return E_INVALIDARG;
  VariantInit(child);
  if (!connected()) return RPC_E_DISCONNECTED;
  POINT pt{left, top};
  ScreenToClient(popup_->hwnd(), &pt);
  RECT client;
  GetClientRect(popup_->hwnd(), &client);
  if (!PtInRect(&client, pt)) return S_FALSE;
  // A point on no visible item answers with the list itself.
  const long id = listChildId(popup_->combo(), popup_->itemAt(pt));
  child->vt = VT_I4;
  child->lVal = id ? id : CHILDID_SELF;
  return S_OK;
}

HRESULT AccessibleComboList::accDoDefaultAction(VARIANT child) {
  int index = -1;
  const HRESULT hr = resolve(child, index);
  if (FAILED(hr)) return hr;
  if (index < 0) return DISP_E_MEMBERNOTFOUND;
  // Unlike the window object, which posts the child id, this posts the combo index.
  return PostMessageW(popup_->hwnd(), kAccessibleAction, static_cast<WPARAM>(index), 0) ? S_OK : E_FAIL;
}

}  // namespace qvui
