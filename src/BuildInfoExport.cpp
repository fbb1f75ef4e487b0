// A plain C export of the executable: other modules (and the tests) can ask a running or
// loaded installer which build it is without parsing its version resource.
#include "krovlin_build_config.h"

extern "C" __declspec(dllexport) const char* KrovlinBuildVersion() { return KROVLIN_VERSION_TEXT; }
