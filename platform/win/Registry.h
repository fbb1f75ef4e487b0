// Registry keys that close themselves, and the few value reads and writes the installer makes.
#pragma once

#include <windows.h>

#include <string>

namespace qv::platform {

class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY key) : key_(key) {}
  ~RegKey() { reset(); }
  RegKey(RegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  RegKey& operator=(RegKey&& other) noexcept {
    if (this != &other) {
      reset();
      key_ = other.key_;
      other.key_ = nullptr;
    }
    return *this;
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  HKEY get() const { return key_; }
  HKEY* receive() {
    reset();
    return &key_;
  }
  explicit operator bool() const { return key_ != nullptr; }
  void reset() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

// A REG_SZ value read into a buffer of `bufferBytes` bytes (the value must fit, terminating
// zero or not). False when the key or the value cannot be read.
bool ReadStringValueA(HKEY key, const char* valueName, DWORD bufferBytes, std::string& out);

// Writes `text` as REG_SZ without a terminating zero.
bool WriteStringValueA(HKEY key, const char* valueName, const std::string& text);

}  // namespace qv::platform
