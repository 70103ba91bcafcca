#include <gtest/gtest.h>

#include "FakeDialog.h"
#include "FakePlatform.h"
#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

bool SamePixels(const TBitmap& A, const TBitmap& B) {
  for (int32_t Y = 0; Y < A.Height(); ++Y) {
    if (!std::equal(A.Row(Y), A.Row(Y) + A.Width(), B.Row(Y))) return false;
  }
  return true;
}

struct TDialog {
  TSaverGlobals G;
  TFakeSettingsFile File;
  TFakeControls Controls;
  TSettingsForm Form{G, File, Controls};
};

// The fields read the settings file's number forms; a number outside the
// range is pulled into it, and text that is no 32-bit number gives the
// minimum.
TEST(SettingsDialog, SpinFieldsReadEveryNumberForm) {
  const std::pair<const char*, int32_t> Cases[] = {
      {"7", 7},   {"+7", 7}, {"0x7", 7},         {"$7", 7},          {"$000000010", 16},
      {"25", 20}, {"-3", 1}, {"0x7FFFFFFF", 20}, {"99999999999", 1}, {"seven", 1},
      {"", 1},    {" 7", 1}, {"-$7", 1},
  };
  for (const auto& [Text, Value] : Cases) {
    EXPECT_EQ(SpinFieldValue(Text, NumBallsRange), Value) << '"' << Text << '"';
  }
}

TEST(SettingsDialog, OpensWithTheStoredSettings) {
  struct TCase {
    const char* Name;
    std::map<std::string, std::string> Stored;
    int32_t Size, Balls, Position;
    const char* Label;
    TRenderMode Checked;
    size_t Pictures;  // the Gouraud picture, and one more when another mode is checked
  };
  const TCase Cases[] = {
      {"no file", {}, 100, 5, 85, "%85", mdPhong, 2},
      {"Gouraud", {{"RenderMode", "1"}}, 100, 5, 85, "%85", mdGouraud, 1},
      {"flat", {{"RenderMode", "0"}}, 100, 5, 85, "%85", mdFlat, 2},
      {"wireframe", {{"RenderMode", "3"}}, 100, 5, 85, "%85", mdWireframe, 2},
      {"mode 7 checks nothing new", {{"RenderMode", "7"}}, 100, 5, 85, "%85", mdGouraud, 1},
      {"out of range",
       {{"Radius", "500"}, {"NumBalls", "0"}, {"Restitution", "5"}, {"RenderMode", "1"}},
       200,
       1,
       10,
       "%10",
       mdGouraud,
       1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDialog D;
    D.File.Values = C.Stored;
    D.Form.FormCreate();
    EXPECT_EQ(D.Controls.Size, C.Size);
    EXPECT_EQ(D.Controls.Balls, C.Balls);
    EXPECT_EQ(D.Controls.Position, C.Position);
    EXPECT_EQ(D.Controls.Label, C.Label);
    EXPECT_EQ(D.Controls.Checked, C.Checked);
    EXPECT_EQ(D.Controls.Pictures.size(), C.Pictures);
  }
}

TEST(SettingsDialog, ModesRedrawTheBall) {
  TDialog D;
  D.File.Values["RenderMode"] = "1";
  D.Form.FormCreate();
  const TBitmap Gouraud = D.Controls.Pictures.back();
  D.Controls.Click(D.Form, mdWireframe);
  EXPECT_EQ(D.G.RenderMode, 3);
  EXPECT_EQ(D.G.World->SuperSample, 0);
  const TBitmap Wire = D.Controls.Pictures.back();
  EXPECT_FALSE(SamePixels(Wire, Gouraud));
  // Flat after wireframe: supersampled again, every face flat.
  D.Controls.Click(D.Form, mdFlat);
  EXPECT_EQ(D.G.RenderMode, 0);
  EXPECT_EQ(D.G.World->SuperSample, 4);
  for (const TFace& F : D.G.World->Models[0].Faces) ASSERT_FALSE(F.Smooth);
  D.Controls.Click(D.Form, mdGouraud);
  EXPECT_TRUE(SamePixels(D.Controls.Pictures.back(), Gouraud));
}

TEST(SettingsDialog, OkSavesAndCancelDoesNot) {
  {
    TDialog D;
    D.File.Values["Radius"] = "500";
    D.Form.FormCreate();
    D.Controls.Position = 42;
    D.Form.RestScrollBarChange();
    EXPECT_EQ(D.Controls.Label, "%42");
    D.Controls.Balls = 7;
    D.Form.OKBitBtnClick();
    EXPECT_TRUE(D.Controls.Closed);
    const std::map<std::string, std::string> Saved = {
        {"NumBalls", "7"}, {"Radius", "200"}, {"RenderMode", "2"}, {"Restitution", "42"}};
    EXPECT_EQ(D.File.Values, Saved);
  }
  {
    TDialog D;
    D.File.Values["Radius"] = "50";
    D.Form.FormCreate();
    D.Controls.Click(D.Form, mdFlat);
    D.Form.CancelBitBtnClick();
    EXPECT_TRUE(D.Controls.Closed);
    EXPECT_EQ(D.File.Values, (std::map<std::string, std::string>{{"Radius", "50"}}));
  }
}

class TFailingFile : public TFakeSettingsFile {
 public:
  void WriteString(const std::string&, const std::string&, const std::string&) override {
    throw ESettingsWriteError("Unable to write to /nowhere/KestrinoSS.INI");
  }
};

TEST(SettingsDialog, AFailedSaveKeepsTheDialogOpen) {
  TSaverGlobals G;
  TFailingFile File;
  TFakeControls Controls;
  TSettingsForm Form(G, File, Controls);
  Form.FormCreate();
  Form.OKBitBtnClick();
  EXPECT_FALSE(Controls.Closed);
  EXPECT_EQ(Controls.Errors,
            std::vector<std::string>{"Unable to write to /nowhere/KestrinoSS.INI"});
}

}  // namespace
}  // namespace Kestrino
