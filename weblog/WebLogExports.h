// The reporting library's exported entry points (plain C names, default calling convention).
#pragma once

#include "IWebLog.h"

extern "C" {
// A new reporting object, or null when memory is short.
__declspec(dllexport) IWebLog* CreateExportObj();
// Destroys an object from CreateExportObj; null is ignored.
__declspec(dllexport) void DestroyExportObj(IWebLog* object);
// One usage report (identity, then the record) on a thread of its own; returns 0 at once.
__declspec(dllexport) int NSISLog(int operationId, int softwareId, int languageId, int siteId);
}
