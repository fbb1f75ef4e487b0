// Makes the running installer an enabled authorised application of the firewall's current
// profile, so that its downloads are not blocked, and takes that back when the run ends: the
// installer usually sits in Downloads, where any later file saved under its name would be let
// through. Progress and failures go to standard output only (visible with the debug console);
// the caller goes on whatever happens.
#pragma once

#include <windows.h>
#include <netfw.h>

#include <cstdio>
#include <functional>
#include <string>

namespace startup {

// How the firewall's objects are made: CoCreateInstance in the installer, a fake in tests.
using FirewallObjectFactory = std::function<HRESULT(REFCLSID clsid, REFIID iid, void** object)>;
HRESULT CreateFirewallObject(REFCLSID clsid, REFIID iid, void** object);

// The firewall manager and a new authorised-application entry (documented class ids).
extern const CLSID kNetFwMgrClsid;
extern const CLSID kNetFwAuthorizedApplicationClsid;

constexpr wchar_t kFirewallEntryName[] = L"Quorvelant_steup1.0.0.1";

// What authorising changed: nothing (an enabled entry was there before us), a new entry, or
// an entry that was there disabled and is now enabled.
enum class FirewallChange { None, Added, Enabled };

// 0 after the current profile could be reached (whatever adding did), -1 otherwise. change
// (optional) receives what was changed.
int AuthorizeInFirewall(const wchar_t* executablePath, const FirewallObjectFactory& create = CreateFirewallObject,
                        std::FILE* out = stdout, FirewallChange* change = nullptr);
// Undoes a change of AuthorizeInFirewall: removes the entry it added, or disables again the
// entry it enabled. 0 when done or nothing was to be done, -1 otherwise.
int RevokeFirewallChange(const wchar_t* executablePath, FirewallChange change,
                         const FirewallObjectFactory& create = CreateFirewallObject, std::FILE* out = stdout);

// The running executable's entry for the life of the object.
class FirewallEntryForRun {
 public:
  explicit FirewallEntryForRun(std::wstring executablePath, FirewallObjectFactory create = CreateFirewallObject,
                               std::FILE* out = stdout);
  ~FirewallEntryForRun();
  FirewallEntryForRun(const FirewallEntryForRun&) = delete;
  FirewallEntryForRun& operator=(const FirewallEntryForRun&) = delete;

 private:
  std::wstring path_;
  FirewallObjectFactory create_;
  std::FILE* out_;
  FirewallChange change_ = FirewallChange::None;
};

HRESULT WindowsFirewallInitialize(const FirewallObjectFactory& create, INetFwProfile** profile, std::FILE* out);
// listed (optional): whether the path has an entry at all, enabled or not.
HRESULT WindowsFirewallAppIsEnabled(INetFwProfile* profile, const wchar_t* executablePath, bool* enabled,
                                    std::FILE* out, bool* listed = nullptr);
HRESULT WindowsFirewallAddApp(const FirewallObjectFactory& create, INetFwProfile* profile, const wchar_t* executablePath,
                              const wchar_t* name, std::FILE* out, FirewallChange* change = nullptr);
void WindowsFirewallCleanup(INetFwProfile* profile);

}  // namespace startup
