/*
 * Adds the running executable to the current firewall profile's authorised applications, and later
 * undoes exactly what was added. onCurrentProfile gives each step its own COM initialisation and
 * profile lookup, so AuthorizeInFirewall and RevokeFirewallChange each stand alone.
 * FirewallEntryForRun calls the first in its constructor and the second in its destructor, handing
 * the recorded FirewallChange from one to the other. WindowsFirewallAddApp builds and adds an
 * entry only after WindowsFirewallAppIsEnabled finds none enabled for the path. Every failure is
 * printed to out and returned as its HRESULT.
 */
#include "startup/Firewall.h"

#include <oleauto.h>

#include "platform/win/ComPtr.h"

namespace startup {

namespace {

using qv::platform::win::ComPtr;

// {304CE942-6E39-40D8-943A-B913C40C9CD4}
constexpr CLSID kMgr = {0x304ce942, 0x6e39, 0x40d8, {0x94, 0x3a, 0xb9, 0x13, 0xc4, 0x0c, 0x9c, 0xd4}};
// {EC9846B3-2762-4A6B-A214-6ACB603462D2}
constexpr CLSID kApp = {0xec9846b3, 0x2762, 0x4a6b, {0xa2, 0x14, 0x6a, 0xcb, 0x60, 0x34, 0x62, 0xd2}};

// One BSTR, freed on every path. Empty text counts as not allocated.
class Bstr {
 public:
  explicit Bstr(const wchar_t* text) : s_(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(s_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // A null or zero-length string both count as failed, so an empty path or entry name reports
  // E_OUTOFMEMORY below, just like a failed allocation.
  bool ok() const { return s_ != nullptr && SysStringLen(s_) != 0; }
  BSTR get() const { return s_; }

 private:
  BSTR s_;
};

// Casting to unsigned lets %08lx print a failure code as its eight hex digits instead of a
// negative number.
unsigned long Hex(HRESULT hr) { return static_cast<unsigned long>(hr); }

// The profile's list of authorised applications, for one executable's path as a BSTR.
HRESULT authorizedApplications(INetFwProfile* profile, const Bstr& path, ComPtr<INetFwAuthorizedApplications>* apps,
                               std::FILE* out) {
  // The path is checked before the profile is touched, so a bad path fails without any COM call
  // and apps stays empty.
  if (!path.ok()) {
    std::fprintf(out, "SysAllocString failed: 0x%08lx\n", Hex(E_OUTOFMEMORY));
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = profile->get_AuthorizedApplications(apps->receive());
  if (FAILED(hr)) std::fprintf(out, "get_AuthorizedApplications failed: 0x%08lx\n", Hex(hr));
  return hr;
}

}  // namespace

const CLSID kNetFwMgrClsid = kMgr;
const CLSID kNetFwAuthorizedApplicationClsid = kApp;

HRESULT CreateFirewallObject(REFCLSID clsid, REFIID iid, void** object) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

HRESULT WindowsFirewallInitialize(const FirewallObjectFactory& create, INetFwProfile** profile, std::FILE* out) {
  *profile = nullptr;
  ComPtr<INetFwMgr> manager;
  // The manager and policy are ComPtrs and are released on every return; only the profile leaves
  // this function, and the caller must release it with WindowsFirewallCleanup.
  HRESULT hr = create(kMgr, __uuidof(INetFwMgr), manager.receiveVoid());
  if (FAILED(hr)) {
    std::fprintf(out, "CoCreateInstance failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  ComPtr<INetFwPolicy> policy;
  hr = manager->get_LocalPolicy(policy.receive());
  if (FAILED(hr)) {
    std::fprintf(out, "get_LocalPolicy failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  hr = policy->get_CurrentProfile(profile);
  if (FAILED(hr)) {
    *profile = nullptr;
    std::fprintf(out, "get_CurrentProfile failed: 0x%08lx\n", Hex(hr));
  }
  return hr;
}

HRESULT WindowsFirewallAppIsEnabled(INetFwProfile* profile, const wchar_t* executablePath, bool* enabled,
                                    std::FILE* out, bool* listed) {
  *enabled = false;
  if (listed) *listed = false;
  const Bstr path(executablePath);
  ComPtr<INetFwAuthorizedApplications> apps;
  HRESULT hr = authorizedApplications(profile, path, &apps, out);
  if (FAILED(hr)) return hr;
  ComPtr<INetFwAuthorizedApplication> app;
  // A failing Item or a null entry means the path has no entry; that is not an error, and the
  // result stays S_OK with both flags false.
  if (SUCCEEDED(apps->Item(path.get(), app.receive())) && app) {
    if (listed) *listed = true;
    VARIANT_BOOL flag = VARIANT_FALSE;
    hr = app->get_Enabled(&flag);
    if (FAILED(hr)) {
      std::fprintf(out, "get_Enabled failed: 0x%08lx\n", Hex(hr));
      return hr;
    }
    *enabled = flag != VARIANT_FALSE;
  }
  if (*enabled) {
    std::fprintf(out, "Authorized application %ls is enabled in the firewall.\n", executablePath);
  } else {
    std::fprintf(out, "Authorized application %ls is disabled in the firewall.\n", executablePath);
  }
  return S_OK;
}

HRESULT WindowsFirewallAddApp(const FirewallObjectFactory& create, INetFwProfile* profile, const wchar_t* executablePath,
                              const wchar_t* name, std::FILE* out, FirewallChange* change) {
  if (change) *change = FirewallChange::None;
  bool enabled = false, listed = false;
  HRESULT hr = WindowsFirewallAppIsEnabled(profile, executablePath, &enabled, out, &listed);
  if (FAILED(hr)) {
    std::fprintf(out, "WindowsFirewallAppIsEnabled failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  // An entry that is already enabled is left alone and change stays None, so a later revoke does
  // nothing to it.
  if (enabled) return S_OK;

  ComPtr<INetFwAuthorizedApplications> apps;
  hr = profile->get_AuthorizedApplications(apps.receive());
  if (FAILED(hr)) {
    std::fprintf(out, "get_AuthorizedApplications failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  ComPtr<INetFwAuthorizedApplication> app;
  // A new entry object is built even when a disabled entry is listed; that case goes through the
  // same Add rather than enabling the listed entry in place.
  hr = create(kApp, __uuidof(INetFwAuthorizedApplication), app.receiveVoid());
  if (FAILED(hr)) {
    std::fprintf(out, "CoCreateInstance failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  Bstr path(executablePath);
  if (!path.ok()) {
    std::fprintf(out, "SysAllocString failed: 0x%08lx\n", Hex(E_OUTOFMEMORY));
    return E_OUTOFMEMORY;
  }
  hr = app->put_ProcessImageFileName(path.get());
  if (FAILED(hr)) {
    std::fprintf(out, "put_ProcessImageFileName failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  // An entry that would be added with a narrower scope or disabled is not added at all.
  if (FAILED(hr = app->put_Scope(NET_FW_SCOPE_ALL))) {
    std::fprintf(out, "put_Scope failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  if (FAILED(hr = app->put_IpVersion(NET_FW_IP_VERSION_ANY))) {
    std::fprintf(out, "put_IpVersion failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  if (FAILED(hr = app->put_Enabled(VARIANT_TRUE))) {
    std::fprintf(out, "put_Enabled failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  Bstr entryName(name);
  if (!entryName.ok()) {
    std::fprintf(out, "SysAllocString failed: 0x%08lx\n", Hex(E_OUTOFMEMORY));
    return E_OUTOFMEMORY;
  }
  hr = app->put_Name(entryName.get());
  if (FAILED(hr)) {
    std::fprintf(out, "put_Name failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  hr = apps->Add(app.get());
  if (FAILED(hr)) {
    std::fprintf(out, "Add failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  // A listed entry becomes Enabled rather than Added, so revoking disables it again instead of
  // removing an entry that was there before the run.
  if (change) *change = listed ? FirewallChange::Enabled : FirewallChange::Added;
  std::fprintf(out, "Authorized application %ls is now enabled in the firewall.\n", executablePath);
  return S_OK;
}

namespace {

// For Added the path's entry is removed; for any other change the entry is looked up and disabled.
// RevokeFirewallChange never passes None here.
HRESULT undoChange(INetFwProfile* profile, const wchar_t* executablePath, FirewallChange change, std::FILE* out) {
  const Bstr path(executablePath);
  ComPtr<INetFwAuthorizedApplications> apps;
  HRESULT hr = authorizedApplications(profile, path, &apps, out);
  if (FAILED(hr)) return hr;
  if (change == FirewallChange::Added) {
    if (FAILED(hr = apps->Remove(path.get()))) {
      std::fprintf(out, "Remove failed: 0x%08lx\n", Hex(hr));
      return hr;
    }
    std::fprintf(out, "Authorized application %ls is removed from the firewall.\n", executablePath);
    return S_OK;
  }
  ComPtr<INetFwAuthorizedApplication> app;
  if (FAILED(hr = apps->Item(path.get(), app.receive())) || !app) {
    std::fprintf(out, "Item failed: 0x%08lx\n", Hex(hr));
    // An Item that succeeds but gives no entry still returns a failure (E_POINTER), so the
    // caller's -1 covers it.
    return FAILED(hr) ? hr : E_POINTER;
  }
  if (FAILED(hr = app->put_Enabled(VARIANT_FALSE))) {
    std::fprintf(out, "put_Enabled failed: 0x%08lx\n", Hex(hr));
    return hr;
  }
  std::fprintf(out, "Authorized application %ls is disabled again in the firewall.\n", executablePath);
  return S_OK;
}

}  // namespace

void WindowsFirewallCleanup(INetFwProfile* profile) {
  // Null is accepted, so onCurrentProfile can clean up even after initialisation failed.
  if (profile) profile->Release();
}

namespace {

// Runs step on the current profile inside its own COM initialisation. 0 when the profile could
// be reached and step did not ask for -1, -1 otherwise.
template <typename Step>
int onCurrentProfile(const FirewallObjectFactory& create, std::FILE* out, Step step) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // RPC_E_CHANGED_MODE means COM is already running on this thread in another model; the step
  // still runs, but this call did not count and must not be balanced.
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    std::fprintf(out, "CoInitializeEx failed: 0x%08lx\n", Hex(com));
    return -1;
  }
  INetFwProfile* profile = nullptr;
  const HRESULT init = WindowsFirewallInitialize(create, &profile, out);
  int result = 0;
  if (FAILED(init)) {
    std::fprintf(out, "WindowsFirewallInitialize failed: 0x%08lx\n", Hex(init));
    result = -1;
  } else {
    result = step(profile);
  }
  WindowsFirewallCleanup(profile);
  // Both S_OK and S_FALSE count as initialisations, and each of them needs its own CoUninitialize.
  if (SUCCEEDED(com)) CoUninitialize();
  std::fflush(out);
  return result;
}

}  // namespace

int AuthorizeInFirewall(const wchar_t* executablePath, const FirewallObjectFactory& create, std::FILE* out,
                        FirewallChange* change) {
  if (change) *change = FirewallChange::None;
  return onCurrentProfile(create, out, [&](INetFwProfile* profile) {
    // What adding did is printed; the result only tells whether the profile was reached.
    WindowsFirewallAddApp(create, profile, executablePath, kFirewallEntryName, out, change);
    return 0;
  });
}

int RevokeFirewallChange(const wchar_t* executablePath, FirewallChange change, const FirewallObjectFactory& create,
                         std::FILE* out) {
  // Nothing was changed, so no COM is started and the result is 0.
  if (change == FirewallChange::None) return 0;
  return onCurrentProfile(create, out, [&](INetFwProfile* profile) {
    return FAILED(undoChange(profile, executablePath, change, out)) ? -1 : 0;
  });
}

FirewallEntryForRun::FirewallEntryForRun(std::wstring executablePath, FirewallObjectFactory create, std::FILE* out)
    : path_(std::move(executablePath)), create_(std::move(create)), out_(out) {
  // The result is ignored; if the profile cannot be reached, change_ stays None and the destructor
  // does nothing.
  AuthorizeInFirewall(path_.c_str(), create_, out_, &change_);
}

// Only the change recorded at construction is undone, using the same factory and output.
FirewallEntryForRun::~FirewallEntryForRun() { RevokeFirewallChange(path_.c_str(), change_, create_, out_); }

}  // namespace startup
