// The executable's resource ids, shared by the resource scripts and the code. Plain defines:
// the resource compiler reads this file too.
#pragma once

// The skin archive (layouts, language files, images, the embedded product record), type
// "ZIPRES".
#define KROVLIN_RES_SKIN_ARCHIVE 138
// The application icon (an icon group).
#define KROVLIN_RES_ICON 143
