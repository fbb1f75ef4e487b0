// printf-style templates of the language files ("%0.f%% completed", "%.1fGB", "%s")
// filled in without handing the file's text to printf: only one directive of the
// expected kind is filled, "%%" becomes "%", anything else stays as written.
#pragma once

#include <string>
#include <string_view>

namespace qvui {

std::wstring formatTemplate(std::wstring_view tmpl, double value);         // %f with flags, width, precision
std::wstring formatTemplate(std::wstring_view tmpl, std::wstring_view text);  // %s or %ls

}  // namespace qvui
