// The reporting library's entry points, exported from the executable under their plain names
// (C linkage, the default calling convention: no decoration on either bitness).
#include <new>
#include <thread>

#include "WebLog.h"
#include "WebLogExports.h"

IWebLog* CreateExportObj() {
  try {
    return new weblog::WebLog();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void DestroyExportObj(IWebLog* object) {
  delete static_cast<weblog::WebLog*>(object);
}

namespace {

// One usage report on its own thread: identity first (at most three tries), then the record.
void reportUsage(IWebLog* object, int operationId, int softwareId, int languageId, int siteId) {
  if (!object) return;
  bool identified = false;
  for (int attempt = 0; attempt < 3 && !identified; ++attempt) {
    const char* guid = nullptr;
    const char* userId = nullptr;
    identified = object->GetUserIdentity(&guid, &userId) == 0;
  }
  if (identified) object->AddUserLog(operationId, 1, "", softwareId, languageId, siteId, "", "", 0, 0);
  DestroyExportObj(object);
}

}  // namespace

int NSISLog(int operationId, int softwareId, int languageId, int siteId) {
  IWebLog* object = CreateExportObj();
  try {
    std::thread(reportUsage, object, operationId, softwareId, languageId, siteId).detach();
  } catch (const std::exception&) {
    DestroyExportObj(object);  // no thread: no report
  }
  return 0;
}
