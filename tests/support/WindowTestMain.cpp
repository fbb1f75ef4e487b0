// Process set-up of the window test programs, once for all their cases: the log, GDI+ and
// the default skin. The skin is the file KROVLIN_TEST_SKIN_ZIP names, or else the archive in
// the program's own resources, where the installer carries it.
#include <gtest/gtest.h>

#include <easylogging++.h>

#include <memory>

#include "core/Utf8.h"
#include "win/Module.h"
#include "win/SkinArchive.h"
#ifndef KROVLIN_TEST_SKIN_ZIP
#include "resources/ResourceIds.h"
#endif

INITIALIZE_EASYLOGGINGPP

namespace {

std::shared_ptr<qvui::SkinArchive> loadSkin() {
#ifdef KROVLIN_TEST_SKIN_ZIP
  return qvui::SkinArchive::fromFile(qvui::widen(KROVLIN_TEST_SKIN_ZIP));
#else
  return qvui::SkinArchive::fromResource(GetModuleHandleW(nullptr), KROVLIN_RES_SKIN_ARCHIVE);
#endif
}

#ifdef KROVLIN_TEST_SKIN_ZIP
constexpr char kSkinSource[] = KROVLIN_TEST_SKIN_ZIP;
#else
constexpr char kSkinSource[] = "the program's skin resource";
#endif

class WindowTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qvui::setInstance(GetModuleHandleW(nullptr));
    gdiplus_ = std::make_unique<qvui::GdiplusSession>();
    ASSERT_TRUE(gdiplus_->ok());
    auto skin = loadSkin();
    ASSERT_NE(skin, nullptr) << kSkinSource;
    qvui::setDefaultSkin(skin);
  }
  void TearDown() override {
    qvui::setDefaultSkin(nullptr);
    gdiplus_.reset();
  }

 private:
  std::unique_ptr<qvui::GdiplusSession> gdiplus_;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WindowTestEnvironment);

}  // namespace
