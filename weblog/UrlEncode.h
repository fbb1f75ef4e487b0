// Form encoding of one value for a request URL or a form body.
#pragma once

#include <string>
#include <string_view>

namespace weblog {

// Letters, digits and "-_.~" stay; a space becomes "+"; every other byte becomes %XX
// (upper-case hex). A value encoded so cannot add keys of its own.
std::string UrlEncode(std::string_view value);

}  // namespace weblog
