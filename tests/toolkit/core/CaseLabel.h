// How a table case is named in test lists: printed in place of its bytes, so that its name stays
// the same from build to build and says which input it is.
#pragma once

#include <string>

#include "platform/Utf8.h"

namespace qvui {

// The input as one line of UTF-8: control characters written as escapes, nothing as "(empty)".
inline std::string caseLabel(const std::wstring& input) {
  if (input.empty()) return "(empty)";
  std::string out;
  for (const char c : qv::platform::toUtf8(input)) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (static_cast<unsigned char>(c) < 0x20) out += '?';
    else out += c;
  }
  return out;
}

}  // namespace qvui
