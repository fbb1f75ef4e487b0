/*
 * Narrows the product record's addresses to the mirrors a download may ask besides the chosen one,
 * sorting each address by kind with FuntionImpl::IsCdnUrl.
 */
#include "install/MirrorChoice.h"

#include <algorithm>

#include "engine/FuntionImpl_Url.h"

namespace installrules {

std::vector<std::wstring> MirrorAddresses(const std::vector<std::wstring>& addresses, const std::wstring& chosen,
                                          int type, bool forbidCdn) {
  std::vector<std::wstring> mirrors;
  for (const std::wstring& a : addresses) {
    if (a.empty() || a == chosen || std::find(mirrors.begin(), mirrors.end(), a) != mirrors.end()) continue;
    const bool cdn = FuntionImpl::IsCdnUrl(a);
    if (type == 1 && cdn) continue;
    if (type == 2 && !cdn) continue;
    // Any other type keeps both kinds and drops content-delivery addresses only when forbidCdn is
    // set.
    if (type != 1 && type != 2 && cdn && forbidCdn) continue;
    mirrors.push_back(a);
  }
  return mirrors;
}

}  // namespace installrules
