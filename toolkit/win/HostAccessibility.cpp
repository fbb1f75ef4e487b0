/*
 * Connects a window's client area to screen readers. WM_GETOBJECT creates one AccessibleWindow on
 * first request and keeps it in a COM pointer, events go out through NotifyWinEvent only while
 * some hook listens, and posted action messages run a control's default action.
 */
#include "win/HostAccessibility.h"

#include "win/Accessible.h"
#include "win/Control.h"
#include "win/ControlHost.h"
#include "win/WindowMessages.h"

namespace qvui {

HostAccessibility::HostAccessibility(ControlHost& host) : host_(host) {}

HostAccessibility::~HostAccessibility() { disconnect(); }

void HostAccessibility::disconnect() {
  if (!object_) return;
  object_->disconnect();
  object_.Reset();
}

long HostAccessibility::childId(const Control* c) const { return c ? accessibleChildId(host_, *c) : 0; }

void HostAccessibility::event(DWORD event, const Control* c) const {
  const HWND hwnd = host_.hwnd();
  // No hook for this event means no listener, so no child id is worked out.
  if (!hwnd || !IsWinEventHookInstalled(event)) return;
  const long id = c ? childId(c) : CHILDID_SELF;
  // A control without a child id raises nothing rather than being reported as the window itself,
  // which CHILDID_SELF (0) would mean.
  if (c && !id) return;
  NotifyWinEvent(event, hwnd, OBJID_CLIENT, id);
}

void HostAccessibility::nameChanged(const Control* c) const {
  if (!host_.hwnd() || !c || !IsWinEventHookInstalled(EVENT_OBJECT_NAMECHANGE)) return;
  event(EVENT_OBJECT_NAMECHANGE, c);
  Control* root = host_.root();
  if (c->name().empty() || !root) return;
  // A control whose labelledBy matches c's name takes its name from c, so each such control gets
  // its own event; an empty name labels nothing.
  root->forEach([&](Control& labelled) {
    if (labelled.labelledBy() == c->name()) event(EVENT_OBJECT_NAMECHANGE, &labelled);
  });
}

bool HostAccessibility::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_GETOBJECT:
      if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT) || !host_.hwnd()) return false;
      if (!object_) object_.Attach(new AccessibleWindow(&host_));
      result = accessibleObjectResult(object_.Get(), wParam);
      // A zero result is reported as not handled.
      return result != 0;
    case kAccessibleAction:
      runAccessibleAction(host_, static_cast<long>(wParam));
      return true;
    default:
      return false;
  }
}

}  // namespace qvui
