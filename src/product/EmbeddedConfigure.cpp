/*
 * Finds the module's ZIPRES skin-archive resource, opens a ZipArchive over the locked resource
 * bytes and reads configure/configure.xml from it into the caller's string.
 */
#include "product/EmbeddedConfigure.h"

#include "archive/ZipArchive.h"
#include "resources/ResourceIds.h"

bool ReadEmbeddedConfigure(HMODULE module, std::string& xml) {
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(KROVLIN_RES_SKIN_ARCHIVE), L"ZIPRES");
  HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return false;
  qvui::ZipArchive archive;
  if (archive.open(bytes, SizeofResource(module, info)) != qvui::ZipResult::Ok) return false;
  return archive.read("configure/configure.xml", xml) == qvui::ZipResult::Ok;
}
