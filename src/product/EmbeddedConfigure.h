// The embedded product record, configure/configure.xml, read straight from a module's skin
// archive (resources/ResourceIds.h).
#pragma once

#include <windows.h>

#include <string>

// False when the module has no skin archive or the archive has no readable configure.xml.
bool ReadEmbeddedConfigure(HMODULE module, std::string& xml);
