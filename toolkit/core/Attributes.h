// Value syntax of layout attributes: integers, "l,t,r,b" rectangles, "w,h" sizes,
// "#rrggbb" / "#aarrggbb" colours and "true"/"false" flags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvui {

struct Rect4 {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect4& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

struct Size2 {
  int cx = 0, cy = 0;
  bool operator==(const Size2& o) const { return cx == o.cx && cy == o.cy; }
};

// An attribute value without the spaces and tabs around it.
std::string_view trimBlanks(std::string_view s);

// Each returns false and leaves `out` alone when the text is not of that form.
bool parseInt(std::string_view s, int& out);
bool parseRect(std::string_view s, Rect4& out);
bool parseSize(std::string_view s, Size2& out);
bool parseColor(std::string_view s, std::uint32_t& argb);  // a missing alpha means opaque
bool parseBool(std::string_view s, bool& out);

// An attribute list written as in an element, for values that carry attributes of other
// controls: width="8" thumbnormalimage="file='x.png'". False when malformed.
bool parseAttributeList(std::string_view s, std::vector<std::pair<std::string, std::string>>& out);

}  // namespace qvui
