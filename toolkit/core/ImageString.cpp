/*
 * Parses an image attribute into an ImageSpec. Text without a single quote is taken whole as the
 * file name; otherwise key='value' pairs are handed one by one to apply. A fresh spec is built and
 * copied to out only if every pair is valid and a file was named.
 */
#include "core/ImageString.h"

#include "platform/Text.h"

namespace qvui {
namespace {

// Returns whether the value is valid for the key. hasSource and hasDest take the parse result,
// while corner and mirror have no flag. A repeated key overwrites the earlier value, and an
// unknown key fails the whole text.
bool apply(ImageSpec& imgSpec, std::string_view key, std::string_view value) {
  if (key == "file") {
    imgSpec.file = std::string(value);
    return !imgSpec.file.empty();
  }
  if (key == "source") return imgSpec.hasSource = parseRect(value, imgSpec.source);
  if (key == "dest") return imgSpec.hasDest = parseRect(value, imgSpec.dest);
  if (key == "corner") return parseRect(value, imgSpec.corner);
  if (key == "mirror") return parseBool(value, imgSpec.mirror);
  if (key == "fade") return parseInt(value, imgSpec.fade) && imgSpec.fade >= 0 && imgSpec.fade <= 255;
  return false;
}

}  // namespace

bool parseImageString(std::string_view text, ImageSpec& out) {
  text = trimBlanks(text);
  if (text.empty()) return false;
  // Text such as "skin\button.png" is used as is, even if it contains '='. Double quotes do not
  // count here and are rejected below.
  if (text.find('\'') == std::string_view::npos) {
    ImageSpec imgSpec;
    imgSpec.file = std::string(text);
    out = imgSpec;
    return true;
  }
  ImageSpec imgSpec;
  while (!text.empty()) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = trimBlanks(text.substr(0, eq));
    text = trimBlanks(text.substr(eq + 1));
    if (text.empty() || text.front() != '\'') return false;
    const std::size_t end = text.find('\'', 1);
    if (end == std::string_view::npos) return false;
    if (!apply(imgSpec, key, text.substr(1, end - 1))) return false;
    text = trimBlanks(text.substr(end + 1));
  }
  // A list without a file, such as "source='0,0,1,1'", fails.
  if (imgSpec.file.empty()) return false;
  out = imgSpec;
  return true;
}

}  // namespace qvui
