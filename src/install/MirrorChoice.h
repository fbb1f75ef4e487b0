// Which addresses of the product record a download asks beside the one the source selection
// chose: the others the strategy allows.
#pragma once

#include <string>
#include <vector>

namespace installrules {

// The addresses of `addresses` other than `chosen`, each once, in order, that the strategy
// `type` would use: server addresses only for 1, content-delivery addresses only for 2, any
// for the measurement, content-delivery ones then only when they are not forbidden.
std::vector<std::wstring> MirrorAddresses(const std::vector<std::wstring>& addresses, const std::wstring& chosen,
                                          int type, bool forbidCdn);

}  // namespace installrules
