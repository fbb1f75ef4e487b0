/*
 * Implements the top-level list window a Combo opens below itself. open registers the window class
 * once, sizes the window from the visible item heights capped at dropHeight, and passes the object
 * in the creation parameters. proc binds the object to the window at WM_NCCREATE and deletes it at
 * WM_NCDESTROY after telling the combo through popupGone. itemRect recomputes item positions on
 * each call, and painting and hit-testing go through it, so they agree. Mouse, keyboard and
 * screen-reader input move hot_ or call choose, which closes the window before selecting on the
 * combo.
 */
#include "win/ComboPopup.h"

#include <objidl.h>
#include <gdiplus.h>
#include <windowsx.h>

#include <algorithm>

#include "win/Accessible.h"
#include "win/Combo.h"
#include "win/ControlHost.h"
#include "win/Module.h"
#include "win/WindowMessages.h"

namespace qvui {
namespace {

constexpr wchar_t kClass[] = L"QvComboDropDown";

// A brush is created for each fill; BrushHandle releases it at scope end.
void fill(HDC dc, const RECT& r, std::uint32_t argb) {
  BrushHandle b(CreateSolidBrush(toColorRef(argb)));
  FillRect(dc, &r, b.get());
}

}  // namespace

ComboPopup::ComboPopup(Combo& combo) : combo_(combo) {}

ComboPopup::~ComboPopup() = default;

ComboPopup* ComboPopup::open(Combo& combo) {
  // The static initialiser runs once per process. Its result is not checked; if registration
  // fails, CreateWindowExW fails and open returns null.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DROPSHADOW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  ControlHost* host = combo.host();
  int total = 0;
  for (int i = 0; i < combo.itemCount(); ++i)
    if (combo.item(i) && combo.item(i)->isVisible()) total += host->scaled(combo.item(i)->fixedHeight() ? combo.item(i)->fixedHeight() : 28);
  const ComboItemStyle& st = combo.itemStyle();
  const int border = host->scaled(st.dropBorder);
  // At 100% scaling with a border of 1: three 28-pixel items give 86, under the default cap of
  // 150; ten items would give 282, capped at 150.
  const int height = std::min(total + 2 * border, host->scaled(st.dropHeight));
  RECT rc = combo.pos();
  // The top-left is the combo's bottom-left converted to screen coordinates, and the width equals
  // the combo's.
  POINT topLeft{rc.left, rc.bottom};
  ClientToScreen(host->hwnd(), &topLeft);
  auto* popup = new ComboPopup(combo);
  // Starting at the current selection highlights it, and keyboard moves begin from it.
  popup->hot_ = combo.selectedIndex();
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClass, L"", WS_POPUP, topLeft.x, topLeft.y,
                              rc.right - rc.left, height, host->hwnd(), nullptr, instance(), popup);
  if (!hwnd) {
    delete popup;
    return nullptr;
  }
  ShowWindow(hwnd, SW_SHOWNORMAL);
  // Screen readers learn the initially highlighted item as soon as the list shows.
  popup->focusEvent();
  return popup;
}

void ComboPopup::close() {
  // Destruction can send messages such as deactivation that call close again; closing_ turns those
  // calls into no-ops. After DestroyWindow returns, this object has been deleted.
  if (hwnd_ && !closing_) {
    closing_ = true;
    DestroyWindow(hwnd_);
  }
}

LRESULT CALLBACK ComboPopup::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before WM_NCCREATE find no user data and go to DefWindowProcW.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<ComboPopup*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ComboPopup*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The user data is cleared first so that any later message for this hwnd skips the deleted
    // object. The accessible object is cut off because a screen reader may still hold it, and the
    // combo is told before the delete.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (self->accessible_) self->accessible_->disconnect();
    self->combo_.popupGone();
    self->combo_.invalidate();
    delete self;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->handle(msg, wParam, lParam);
}

RECT ComboPopup::itemRect(int index) const {
  ControlHost* host = combo_.host();
  const int border = host->scaled(combo_.itemStyle().dropBorder);
  RECT client;
  GetClientRect(hwnd_, &client);
  // Items stack downward from the top border, shifted up by scroll_.
  int y = border - scroll_;
  for (int i = 0; i < combo_.itemCount(); ++i) {
    ListLabelElement* it = combo_.item(i);
    if (!it || !it->isVisible()) continue;
    const int h = host->scaled(it->fixedHeight() ? it->fixedHeight() : 28);
    if (i == index) return {border, y, client.right - border, y + h};
    y += h;
  }
  // A hidden or unknown index gives an empty rect.
  return {0, 0, 0, 0};
}

int ComboPopup::itemAt(POINT pt) const {
  for (int i = 0; i < combo_.itemCount(); ++i) {
    if (!combo_.item(i) || !combo_.item(i)->isVisible()) continue;
    const RECT r = itemRect(i);
    if (PtInRect(&r, pt)) return i;
  }
  return -1;
}

void ComboPopup::setHot(int index) {
  // The same index causes no repaint, tooltip change or focus event.
  if (index == hot_) return;
  hot_ = index;
  InvalidateRect(hwnd_, nullptr, FALSE);
  ListLabelElement* it = combo_.item(index);
  // Index -1 gives a null item, which hides the tooltip.
  if (it && !it->tooltip().empty()) tooltip_.show(hwnd_, itemRect(index), it->tooltip());
  else tooltip_.hide();
  focusEvent();
}

void ComboPopup::focusEvent() const {
  // The list of accessible items is built only when something listens for focus events.
  if (!hwnd_ || !IsWinEventHookInstalled(EVENT_OBJECT_FOCUS)) return;
  const std::vector<int> items = accessibleListItems(combo_);
  const auto at = std::find(items.begin(), items.end(), hot_);
  if (at == items.end()) return;
  // The child id is the 1-based position among the accessible items, not the combo index. With
  // accessible items [0, 2, 5] and hot_ 5, the id is 3.
  NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd_, OBJID_CLIENT, static_cast<LONG>(at - items.begin() + 1));
}

void ComboPopup::choose(int index) {
  // The combo reference is kept locally because close deletes this. The selection, and its
  // "itemselect", happen after the popup is gone.
  Combo& combo = combo_;
  close();  // deletes this
  if (index >= 0) combo.selectItem(index);
}

void ComboPopup::paint() {
  PAINTSTRUCT ps;
  // Painting goes into a DIB that is copied out in one BitBlt; WM_ERASEBKGND returning 1 keeps the
  // background from being erased first.
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  Dib dib;
  // If the DIB cannot be made, nothing is drawn, but EndPaint still validates the area.
  if (dib.create(client.right, client.bottom)) {
    MemoryDc mem;
    SelectObjectScope sel(mem.get(), dib.bitmap());
    ControlHost* host = combo_.host();
    // The style is copied, so high-contrast overrides do not alter the combo's own style.
    ComboItemStyle st = combo_.itemStyle();
    if (host->highContrast()) {
      const SystemColours& sys = host->colours();
      st.dropBorderColor = opaqueArgb(sys.windowText);
      st.dropBkColor = opaqueArgb(sys.window);
      st.textColor = opaqueArgb(sys.windowText);
      st.hotBkColor = st.selectedBkColor = opaqueArgb(sys.highlight);
      st.selectedTextColor = opaqueArgb(sys.highlightText);
    }
    // The whole client area is filled with the border colour and the inner rect with the
    // background, which leaves a frame of dropBorder width.
    fill(mem.get(), client, st.dropBorderColor);
    const int border = host->scaled(st.dropBorder);
    RECT inner{border, border, client.right - border, client.bottom - border};
    fill(mem.get(), inner, st.dropBkColor);
    IntersectClipRect(mem.get(), inner.left, inner.top, inner.right, inner.bottom);
    Gdiplus::Graphics g(mem.get());
    PaintContext pc;
    pc.dc = mem.get();
    pc.graphics = &g;
    pc.host = host;
    pc.clip = inner;
    for (int i = 0; i < combo_.itemCount(); ++i) {
      ListLabelElement* it = combo_.item(i);
      if (!it || !it->isVisible()) continue;
      const RECT r = itemRect(i);
      const bool selected = i == combo_.selectedIndex();
      // The hot highlight takes precedence over the selected one.
      if (i == hot_) fill(mem.get(), r, st.hotBkColor);
      else if (selected) fill(mem.get(), r, st.selectedBkColor);
      TextStyle ts;
      ts.font = st.font;
      // A selected text colour of 0 means unset, so textColor is used. In high contrast, both hot
      // and selected items use the highlight text colour.
      ts.color = selected && st.selectedTextColor ? st.selectedTextColor : st.textColor;
      if (host->highContrast()) ts.color = i == hot_ || selected ? st.selectedTextColor : st.textColor;
      // Items stand at the right in a mirrored window: the view turns the alignment round.
      const Rect4 pad = host->sides(st.textPadding);
      const RECT text{r.left + host->scaled(pad.left), r.top, r.right - host->scaled(pad.right), r.bottom};
      RichTextView view;
      view.update(it->text(), ts, host->fonts(), text.right - text.left, host->dpi());
      view.draw(pc, text, ts, 0, -1, false);
    }
    // GDI+ drawing is flushed into the bitmap before it is copied.
    g.Flush();
    BitBlt(dc, 0, 0, client.right, client.bottom, mem.get(), 0, 0, SRCCOPY);
  }
  EndPaint(hwnd_, &ps);
}

LRESULT ComboPopup::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
      // Over no item, hot_ becomes -1 and the tooltip hides.
      setHot(itemAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      return 0;
    case WM_LBUTTONUP: {
      const int index = itemAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // A release outside every item leaves the list open.
      if (index >= 0) choose(index);
      return 0;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_DOWN: {
          // With hot_ at -1, Down moves to the first visible item.
          const int n = combo_.nextVisible(hot_, 1);
          if (n >= 0) setHot(n);
          return 0;
        }
        case VK_UP: {
          const int n = combo_.nextVisible(hot_, -1);
          if (n >= 0) setHot(n);
          return 0;
        }
        case VK_RETURN:
          // choose(-1) only closes the list.
          choose(hot_);
          return 0;
        case VK_ESCAPE:
        // These keys close the list without changing the selection.
        case VK_TAB:
          close();
          return 0;
        default: return 0;
      }
    case WM_ACTIVATE:
      // Activating any other window closes the list.
      if (LOWORD(wParam) == WA_INACTIVE) close();
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_GETOBJECT:
      // Only the client object is served here; other object ids get the default handling.
      if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT)) return DefWindowProcW(hwnd_, msg, wParam, lParam);
      // The object is created once and reused for later requests.
      if (!accessible_) accessible_.Attach(new AccessibleComboList(this));
      return accessibleObjectResult(accessible_.Get(), wParam);
    case kAccessibleAction: {
      // A screen reader's choice, carried out by this loop after its call has returned.
      const int index = static_cast<int>(wParam);
      // Indexes that are missing or hidden are ignored.
      if (combo_.item(index) && combo_.item(index)->isVisible()) choose(index);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace qvui
