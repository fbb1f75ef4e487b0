// Tests' control of the system's proxy rules (the Internet settings of the Wine prefix).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Registry.h"

namespace qvtest {

// The user's proxy setting as the browser stores it, set for as long as the object lives and
// then put back as it was.
class UserProxySetting {
 public:
  // A fixed proxy with its bypass list, or (with script) the address of a proxy script.
  UserProxySetting(const std::string& proxy, const std::string& bypass, const std::string& script = "") {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key_.receive(), nullptr);
    DWORD type = 0, size = 0;
    had_ = RegQueryValueExW(key_.get(), kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (had_) {
      old_.resize(size);
      RegQueryValueExW(key_.get(), kValue, nullptr, &type, old_.data(), &size);
    }
    std::vector<BYTE> blob;
    auto dword = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    auto text = [&](const std::string& t) {
      dword(static_cast<uint32_t>(t.size()));
      blob.insert(blob.end(), t.begin(), t.end());
    };
    dword(0x46);  // the layout's version
    dword(1);     // change counter
    dword(script.empty() ? 0x3 : 0x5);  // direct, and through the proxy named or the script
    text(proxy);
    text(bypass);
    text(script);
    blob.resize(blob.size() + 32, 0);
    ok_ = RegSetValueExW(key_.get(), kValue, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())) ==
          ERROR_SUCCESS;
  }
  ~UserProxySetting() {
    if (had_) {
      RegSetValueExW(key_.get(), kValue, 0, REG_BINARY, old_.data(), static_cast<DWORD>(old_.size()));
    } else {
      RegDeleteValueW(key_.get(), kValue);
    }
  }
  bool ok() const { return ok_; }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
  qv::platform::RegKey key_;
  bool had_ = false;
  bool ok_ = false;
  std::vector<BYTE> old_;
};

}  // namespace qvtest
