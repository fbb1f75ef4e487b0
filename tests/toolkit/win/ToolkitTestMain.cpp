// Process set-up of the toolkit tests: the log, GDI+ and the fixture archive.
#include <gtest/gtest.h>

#include <easylogging++.h>

#include "TestWindow.h"
#include "win/Module.h"
#include "win/SkinArchive.h"

// Defines the logging library's shared storage; the macro belongs in exactly one source file of
// the test program.
INITIALIZE_EASYLOGGINGPP

namespace {

class ToolkitEnvironment : public ::testing::Environment {
 public:
  // Runs once before any test. The fixture archive becomes the default skin, so any TestWindow
  // that is not given SetSkin reads its layout from the fixtures.
  void SetUp() override {
    qvui::setInstance(GetModuleHandleW(nullptr));
    gdiplus_ = std::make_unique<qvui::GdiplusSession>();
    ASSERT_TRUE(gdiplus_->ok());
    auto fixtures = qvui::SkinArchive::fromFile(qvui::widen(TOOLKIT_FIXTURE_ZIP));
    ASSERT_NE(fixtures, nullptr) << TOOLKIT_FIXTURE_ZIP;
    qvui::setDefaultSkin(fixtures);
  }
  // Undoes SetUp in reverse order: the default skin is dropped before the GDI+ session ends.
  void TearDown() override {
    qvui::setDefaultSkin(nullptr);
    gdiplus_.reset();
  }

 private:
  std::unique_ptr<qvui::GdiplusSession> gdiplus_;
};

// Registered during static initialisation, before main runs the tests; the test framework takes
// ownership of the environment object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
