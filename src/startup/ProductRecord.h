// The product record of a run: ids from the embedded labels, then the configuration service
// or the embedded configure.xml; the log set up in the work folder; the analytics context set.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "product/CConfigure.h"

class CUserLog;

namespace startup {

struct LoadedProduct {
  std::unique_ptr<CConfigure> record;
  std::wstring logPath;  // empty when the log could not be set up
};

LoadedProduct LoadProductRecord(HINSTANCE instance, CUserLog& analytics);

}  // namespace startup
