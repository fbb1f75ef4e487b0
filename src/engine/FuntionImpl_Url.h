// Address rules shared by the download engine and the product layer.
#pragma once

#include <string>

namespace FuntionImpl {

// A content-delivery address contains "cdn." or "dl." anywhere (exact letter case); every
// other address is a server address.
bool IsCdnUrl(const std::string& address);
bool IsCdnUrl(const std::wstring& address);

}  // namespace FuntionImpl
