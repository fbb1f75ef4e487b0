// A firewall in memory behind the firewall's own COM interfaces: a list of authorised
// applications, and any one operation made to fail. Counts live objects so a test sees every
// reference released.
#pragma once

#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

#include <map>
#include <memory>
#include <string>

#include "startup/Firewall.h"

// Shared state of the fake. Every COM object made from it holds a reference to this struct, so it
// must outlive them all. Tests read apps, adds, removes and liveObjects after the step returns.
struct FakeFirewall {
  struct Entry {
    std::wstring name;
    bool enabled = false;
    NET_FW_SCOPE scope = NET_FW_SCOPE_LOCAL_SUBNET;
    // The defaults are local subnet and IPv4, unlike the all-addresses and any-version values the
    // tests expect after an add, so a field the step never sets shows in the result.
    NET_FW_IP_VERSION ipVersion = NET_FW_IP_VERSION_V4;
  };
  // Keyed by the exact path string, so a path that differs in case or separators is a different
  // key.
  std::map<std::wstring, Entry> apps;  // by image file name
  // Keys are the names passed to Fails, such as "Add" or "get_AuthorizedApplications#2". An
  // operation with no key succeeds.
  std::map<std::string, HRESULT> failures;  // operation name -> result
  int adds = 0;
  int removes = 0;
  // Each object's constructor raises this and its destructor lowers it, so zero after a step means
  // every reference handed out was released.
  int liveObjects = 0;

  // Returns S_OK, which is zero, for an operation not in failures. Callers use the result as an
  // if-condition, so any nonzero value stored there is returned as the operation's result and the
  // operation stops before changing anything. That includes success codes such as S_FALSE.
  HRESULT Fails(const char* operation) const {
    auto it = failures.find(operation);
    return it == failures.end() ? S_OK : it->second;
  }
  // The factory handed to AuthorizeInFirewall.
  HRESULT Create(REFCLSID clsid, REFIID iid, void** object);
};

namespace fakefw {

#pragma GCC diagnostic push
// COM objects are destroyed by their own Release, never through the interface.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// IUnknown and IDispatch for one interface; every object counts itself in the fake.
template <typename I>
class Object : public I {
 public:
  // Counting here and in the destructor covers every derived object, since each is made with new
  // and ended by its own Release.
  explicit Object(FakeFirewall& fw) : fw_(fw) { ++fw_.liveObjects; }
  virtual ~Object() { --fw_.liveObjects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(I)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The count is read into left before delete, because refs_ is gone afterwards. Deleting also
  // lowers liveObjects.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // All four IDispatch methods return E_NOTIMPL, so only the interface's own methods work on these
  // objects.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  FakeFirewall& fw_;

 private:
  // Starts at one: the reference made by new belongs to whoever receives the object, so Create,
  // Item and the getters hand objects out without AddRef.
  ULONG refs_ = 1;
};

// An application object in one of two modes. Made by Apps::Item, it holds a copy of a listed
// entry. Made by Create, it starts empty and its put_ methods fill it before Apps::Add copies it
// into the list.
class App : public Object<INetFwAuthorizedApplication> {
 public:
  // Bound to an entry of the list, or a new one not yet added (entry empty).
  App(FakeFirewall& fw, std::wstring listedPath) : Object(fw), listedPath_(std::move(listedPath)) {
    // An empty path makes a new, unlisted application; its path_ stays empty until
    // put_ProcessImageFileName sets it.
    if (!listedPath_.empty()) {
      // This is a copy, so later put_Name, put_Scope and put_IpVersion calls change only this
      // object. operator[] would insert a default entry for an unlisted path, but Item passes only
      // listed ones.
      entry_ = fw.apps[listedPath_];
      path_ = listedPath_;
    }
  }
  const FakeFirewall::Entry& entry() const { return entry_; }
  const std::wstring& path() const { return path_; }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
    if (HRESULT hr = fw_.Fails("put_Name")) return hr;
    entry_.name = name;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR path) override {
    if (HRESULT hr = fw_.Fails("put_ProcessImageFileName")) return hr;
    path_ = path;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION v) override {
    entry_.ipVersion = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE s) override {
    entry_.scope = s;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
    if (HRESULT hr = fw_.Fails("get_Enabled")) return hr;
    *enabled = entry_.enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
    if (HRESULT hr = fw_.Fails("put_Enabled")) return hr;
    // Only the enabled flag writes through to the list, and only while the fetched path is still
    // listed. For a new application the flag reaches the list only through Add.
    entry_.enabled = enabled != VARIANT_FALSE;
    // An entry of the list changes in the list, as the firewall's own objects do.
    if (!listedPath_.empty() && fw_.apps.count(listedPath_)) fw_.apps[listedPath_].enabled = entry_.enabled;
    return S_OK;
  }

 private:
  // The path this object was fetched by, empty for a new application; it decides whether
  // put_Enabled writes through.
  std::wstring listedPath_;
  // The key Add files the entry under: the listed path, or whatever put_ProcessImageFileName
  // stored.
  std::wstring path_;
  FakeFirewall::Entry entry_;
};

class Apps : public Object<INetFwAuthorizedApplications> {
 public:
  using Object::Object;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    *count = static_cast<LONG>(fw_.apps.size());
    return S_OK;
  }
  // Inserts or replaces the entry under the application's path with a copy of its fields, and
  // counts the call. A replaced entry keeps none of its old fields.
  HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) override {
    if (HRESULT hr = fw_.Fails("Add")) return hr;
    // Assumes the application came from this fake's Create or Item; the cast reads its fields
    // directly rather than through the interface.
    auto* ours = static_cast<App*>(app);
    fw_.apps[ours->path()] = ours->entry();
    ++fw_.adds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Remove(BSTR path) override {
    if (HRESULT hr = fw_.Fails("Remove")) return hr;
    // erase returns how many entries it removed, so an unlisted path gives ERROR_FILE_NOT_FOUND
    // and is not counted in removes.
    if (!fw_.apps.erase(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    ++fw_.removes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Item(BSTR path, INetFwAuthorizedApplication** app) override {
    *app = nullptr;
    if (!fw_.apps.count(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *app = new App(fw_, path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
};

class Profile : public Object<INetFwProfile> {
 public:
  using Object::Object;
  HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(VARIANT_BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Services(INetFwServices**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** apps) override {
    // The first and the second request can fail separately.
    ++requests_;
    // The first request on this profile object checks "get_AuthorizedApplications" and every later
    // one checks "get_AuthorizedApplications#2". A profile from a fresh get_CurrentProfile call
    // starts counting at one again.
    if (HRESULT hr = fw_.Fails(requests_ == 1 ? "get_AuthorizedApplications" : "get_AuthorizedApplications#2")) {
      *apps = nullptr;
      return hr;
    }
    *apps = new Apps(fw_);
    return S_OK;
  }

 private:
  int requests_ = 0;
};

class Policy : public Object<INetFwPolicy> {
 public:
  using Object::Object;
  // The out-pointer is nulled before the failure check, so a failing call leaves nothing for the
  // caller to release.
  HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override {
    *profile = nullptr;
    if (HRESULT hr = fw_.Fails("get_CurrentProfile")) return hr;
    *profile = new Profile(fw_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE, INetFwProfile**) override { return E_NOTIMPL; }
};

class Manager : public Object<INetFwMgr> {
 public:
  using Object::Object;
  // Same order as get_CurrentProfile: nulled first, then the failure check, then a new object
  // owned by the caller.
  HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override {
    *policy = nullptr;
    if (HRESULT hr = fw_.Fails("get_LocalPolicy")) return hr;
    *policy = new Policy(fw_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RestoreDefaults() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR, NET_FW_IP_VERSION, LONG, BSTR, NET_FW_IP_PROTOCOL, VARIANT*,
                                          VARIANT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*) override {
    return E_NOTIMPL;
  }
};

}  // namespace fakefw

#pragma GCC diagnostic pop

// Serves only two class-and-interface pairs, the manager and a new application, each with its own
// failure name. Any other pair returns REGDB_E_CLASSNOTREG with a null object.
inline HRESULT FakeFirewall::Create(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  if (clsid == startup::kNetFwMgrClsid && iid == __uuidof(INetFwMgr)) {
    if (HRESULT hr = Fails("CoCreateInstance(manager)")) return hr;
    *object = static_cast<INetFwMgr*>(new fakefw::Manager(*this));
    return S_OK;
  }
  if (clsid == startup::kNetFwAuthorizedApplicationClsid && iid == __uuidof(INetFwAuthorizedApplication)) {
    if (HRESULT hr = Fails("CoCreateInstance(application)")) return hr;
    *object = static_cast<INetFwAuthorizedApplication*>(new fakefw::App(*this, L""));
    return S_OK;
  }
  return REGDB_E_CLASSNOTREG;
}
