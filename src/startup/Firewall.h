// Makes the running installer an enabled authorised application of the firewall's current
// profile, so that its downloads are not blocked. Progress and failures go to standard output
// only (visible with the debug console); the caller goes on whatever happens.
#pragma once

#include <windows.h>
#include <netfw.h>

#include <cstdio>
#include <functional>

namespace startup {

// How the firewall's objects are made: CoCreateInstance in the installer, a fake in tests.
using FirewallObjectFactory = std::function<HRESULT(REFCLSID clsid, REFIID iid, void** object)>;
HRESULT CreateFirewallObject(REFCLSID clsid, REFIID iid, void** object);

// The firewall manager and a new authorised-application entry (documented class ids).
extern const CLSID kNetFwMgrClsid;
extern const CLSID kNetFwAuthorizedApplicationClsid;

constexpr wchar_t kFirewallEntryName[] = L"Quorvelant_steup1.0.0.1";

// 0 after the current profile could be reached (whatever adding did), -1 otherwise.
int AuthorizeInFirewall(const wchar_t* executablePath, const FirewallObjectFactory& create = CreateFirewallObject,
                        std::FILE* out = stdout);

HRESULT WindowsFirewallInitialize(const FirewallObjectFactory& create, INetFwProfile** profile, std::FILE* out);
HRESULT WindowsFirewallAppIsEnabled(INetFwProfile* profile, const wchar_t* executablePath, bool* enabled,
                                    std::FILE* out);
HRESULT WindowsFirewallAddApp(const FirewallObjectFactory& create, INetFwProfile* profile, const wchar_t* executablePath,
                              const wchar_t* name, std::FILE* out);
void WindowsFirewallCleanup(INetFwProfile* profile);

}  // namespace startup
