// Markup of labels and language files. The input is read as 16-bit units, as the window
// layer hands text over on Windows, so lone surrogates reach the parser too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));

  const qvui::MarkupText markup = qvui::parseMarkup(text);
  for (const auto& run : markup.runs) {
    if (run.style.link < -1 || run.style.link >= static_cast<int>(markup.links.size())) __builtin_trap();
  }
  (void)markup.plain();
  return 0;
}
