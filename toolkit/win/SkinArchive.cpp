/*
 * Builds skin archives from an executable resource, a byte string or a file. Each opens a zip
 * reader over the bytes and, on failure, logs and returns null. Files are read whole and passed to
 * fromBytes. A process-wide default archive is kept behind a mutex.
 */
#include "win/SkinArchive.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "core/Utf8.h"
#include "win/Log.h"

namespace qvui {
namespace {

std::mutex g_skinLock;
std::shared_ptr<SkinArchive> g_skin;

}  // namespace

std::shared_ptr<SkinArchive> SkinArchive::fromResource(HINSTANCE module, int id, const wchar_t* type) {
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) {
    QVUI_LOG << " skin archive resource " << id << " not found";
    return nullptr;
  }
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<SkinArchive> skin(new SkinArchive);
  const ZipResult rc = skin->zip_.open(bytes, SizeofResource(module, info));
  if (rc != ZipResult::Ok) {
    QVUI_LOG << " skin archive resource " << id << ": " << describe(rc);
    return nullptr;
  }
  return skin;
}

std::shared_ptr<SkinArchive> SkinArchive::fromBytes(std::string bytes) {
  std::shared_ptr<SkinArchive> skin(new SkinArchive);
  // The bytes are moved into the object before the archive is opened, so the zip reader points at
  // storage that lives as long as the archive.
  skin->owned_ = std::move(bytes);
  const ZipResult rc = skin->zip_.open(skin->owned_.data(), skin->owned_.size());
  if (rc != ZipResult::Ok) {
    QVUI_LOG << " skin archive: " << describe(rc);
    return nullptr;
  }
  return skin;
}

std::shared_ptr<SkinArchive> SkinArchive::fromFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) {
    QVUI_LOG << " skin archive " << narrow(path) << " cannot be opened";
    return nullptr;
  }
  return fromBytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

bool SkinArchive::read(std::string_view path, std::string& out) const {
  return zip_.read(path, out) == ZipResult::Ok;
}

LayoutFileReader SkinArchive::reader() const {
  // The reader captures this without ownership and must not outlive the archive.
  return [this](std::string_view path, std::string& out) { return read(path, out); };
}

void setDefaultSkin(std::shared_ptr<SkinArchive> skin) {
  std::lock_guard<std::mutex> lock(g_skinLock);
  g_skin = std::move(skin);
}

std::shared_ptr<SkinArchive> defaultSkin() {
  std::lock_guard<std::mutex> lock(g_skinLock);
  return g_skin;
}

}  // namespace qvui
