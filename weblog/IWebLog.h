// The reporting object's interface. Users get one from CreateExportObj and hand it back to
// DestroyExportObj; the slot order is part of the contract, so new operations go at the end.
// Every operation returns 0 on success and a negative number on failure. Out texts point
// into the object's own storage and stay valid until the same operation runs again on that
// object or the object is destroyed.
#pragma once

class IWebLog {
 public:
  virtual int AddUserLog(int operationId, int result, const char* resultData, int softwareId, int languageId,
                         int siteId, const char* currentVersion, const char* email, int activityId,
                         int versionId) = 0;
  virtual int GetUserIdentity(const char** guid, const char** userId) = 0;
  virtual int QueryTools(const char** answer, int softwareId, int languageId) = 0;
  virtual int QueryDownloader(const char** answer, int softwareId, int languageId, int siteId) = 0;
  virtual int ReportLog(int softwareId, const char* email, const char* content, const char* uploadId) = 0;
  virtual int SendEvent(const char* trackingId, const char* applicationName, const char* versionText,
                        const char* category, const char* action, const char* label,
                        const char* dimensions) = 0;

 protected:
  // Objects are released only through DestroyExportObj.
  ~IWebLog() = default;
};
