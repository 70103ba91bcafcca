// The settings dialog's preview ball in each render mode, compared with
// committed pictures pixel for pixel. Set KESTRINO_UPDATE_GOLDENS=1 to
// rewrite them, and look at every picture before committing it.
#include <gtest/gtest.h>

#include "FakeDialog.h"
#include "FakePlatform.h"
#include "Golden.h"
#include "base/Fault.h"
#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

struct TMode {
  const char* Name;
  TRenderMode Button;
};

class GoldenPreview : public ::testing::TestWithParam<TMode> {};

// The dialog opened with Gouraud stored, then the mode's button clicked.
TEST_P(GoldenPreview, MatchesTheCommittedPicture) {
#if defined(KESTRINO_NO_GOLDENS)
  GTEST_SKIP() << "this build cannot read the golden images";
#else
  TFaultRecorder Faults;
  TFakeSettingsFile File;
  File.Values.emplace("RenderMode", "1");
  TFakeControls Controls;
  TSettingsForm Form(File, Controls);
  Form.FormCreate();
  Controls.Click(Form, GetParam().Button);
  EXPECT_TRUE(Faults.Texts.empty());
  ASSERT_FALSE(Controls.Pictures.empty());
  std::string Name = "preview-";  // appended: "a" + b trips a false -Wrestrict in GCC 12
  Name += GetParam().Name;
  EXPECT_TRUE(MatchesGolden(Controls.Pictures.back(), Name));
#endif
}

INSTANTIATE_TEST_SUITE_P(Modes, GoldenPreview,
                         ::testing::Values(TMode{"flat", mdFlat}, TMode{"gouraud", mdGouraud},
                                           TMode{"phong", mdPhong},
                                           TMode{"wireframe", mdWireframe}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Kestrino
