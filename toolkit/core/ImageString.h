// An image attribute: either a bare archive path ("skin\button.png") or a list of
// key='value' pairs naming the file and how to draw it:
//   file='skin\button.png' source='0,0,20,20' dest='2,2,18,18' corner='4,4,4,4' fade='128'
// source picks a region of the file, dest a region of the control (relative to its top-left),
// corner keeps borders unstretched (nine-slice), fade is a constant alpha 0..255.
// mirror='true' marks an image that shows a direction (an arrow at one side): a
// right-to-left window draws it flipped. Other images (logos, photos) are never flipped.
#pragma once

#include <string>
#include <string_view>

#include "core/Attributes.h"

namespace qvui {

struct ImageSpec {
  std::string file;
  bool hasSource = false;
  Rect4 source;
  bool hasDest = false;
  Rect4 dest;
  Rect4 corner;
  int fade = 255;
  bool mirror = false;
};

// False for an empty text or a malformed list (an unquoted value, an unknown key, a bad
// number); then `out` is left alone.
bool parseImageString(std::string_view text, ImageSpec& out);

}  // namespace qvui
