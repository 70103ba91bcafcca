#include <gtest/gtest.h>

#include "FakeDialog.h"
#include "FakePlatform.h"
#include "Pictures.h"
#include "shell/DialogLayout.h"
#include "shell/Monitors.h"
#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

struct TDialog {
  TFakeSettingsFile File;
  TFakeControls Controls;
  TSettingsForm Form{File, Controls};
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
    EXPECT_EQ(SpinFieldValue(Text, TIntRange{1, 20}), Value) << '"' << Text << '"';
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
    EXPECT_EQ(D.Controls.Shown[stRadius], C.Size);
    EXPECT_EQ(D.Controls.Shown[stNumBalls], C.Balls);
    EXPECT_EQ(D.Controls.Shown[stRestitution], C.Position);
    EXPECT_EQ(D.Controls.Label, C.Label);
    EXPECT_EQ(D.Controls.Shown[stRenderMode], C.Checked);
    EXPECT_EQ(D.Controls.Pictures.size(), C.Pictures);
  }
}

TEST(SettingsDialog, ModesRedrawTheBall) {
  TDialog D;
  D.File.Values["RenderMode"] = "1";
  D.Form.FormCreate();
  const TBitmap Gouraud = D.Controls.Pictures.back();
  D.Controls.Click(D.Form, mdWireframe);
  EXPECT_EQ(D.Form.Settings().RenderMode, 3);
  EXPECT_EQ(D.Form.Preview().SuperSample, 0);
  const TBitmap Wire = D.Controls.Pictures.back();
  EXPECT_FALSE(SamePixels(Wire, Gouraud));
  // Flat after wireframe: supersampled again, every face flat.
  D.Controls.Click(D.Form, mdFlat);
  EXPECT_EQ(D.Form.Settings().RenderMode, 0);
  EXPECT_EQ(D.Form.Preview().SuperSample, 4);
  for (const TFace& F : D.Form.Preview().Models[0].Faces) ASSERT_FALSE(F.Smooth);
  D.Controls.Click(D.Form, mdGouraud);
  EXPECT_TRUE(SamePixels(D.Controls.Pictures.back(), Gouraud));
}

TEST(SettingsDialog, OkSavesAndCancelDoesNot) {
  {
    TDialog D;
    D.File.Values["Radius"] = "500";
    D.Form.FormCreate();
    D.Controls.Shown[stRestitution] = 42;
    D.Form.RestScrollBarChange();
    EXPECT_EQ(D.Controls.Label, "%42");
    D.Controls.Shown[stNumBalls] = 7;
    D.Form.OKBitBtnClick();
    EXPECT_TRUE(D.Controls.Closed);
    const std::map<std::string, std::string> Saved = {{"NumBalls", "7"},
                                                      {"Radius", "200"},
                                                      {"RenderMode", "2"},
                                                      {"Restitution", "42"},
                                                      {"Monitors", "0"}};
    EXPECT_EQ(D.File.Values, Saved);
  }
  {
    TDialog D;
    D.File.Values["Radius"] = "50";
    D.Form.FormCreate();
    D.Controls.Click(D.Form, mdFlat);
    D.Controls.Shown[stMonitors] = mmPrimary;
    D.Form.CancelBitBtnClick();
    EXPECT_TRUE(D.Controls.Closed);
    EXPECT_EQ(D.File.Values, (std::map<std::string, std::string>{{"Radius", "50"}}));
  }
}

// The Monitors choice shows the stored setting, a value beyond the last item
// as the default's item, and OK saves the item chosen.
TEST(SettingsDialog, MonitorsChoiceShowsTheSettingAndOkSavesIt) {
  struct TCase {
    const char* Stored;  // null: no value in the file
    int32_t Shown;
    std::optional<int32_t> Chosen;  // by the user before OK
    const char* Saved;
  };
  const TCase Cases[] = {
      {nullptr, mmEach, std::nullopt, "0"},
      {"1", mmSpan, std::nullopt, "1"},
      {"2", mmPrimary, std::nullopt, "2"},
      {"3", mmEach, std::nullopt, "0"},
      {"258", mmPrimary, std::nullopt, "2"},
      {"$FF", mmEach, std::nullopt, "0"},
      {"0", mmEach, mmSpan, "1"},
      {"7", mmEach, mmPrimary, "2"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Stored != nullptr ? C.Stored : "no value");
    TDialog D;
    if (C.Stored != nullptr) D.File.Values["Monitors"] = C.Stored;
    D.Form.FormCreate();
    EXPECT_EQ(D.Controls.Shown[stMonitors], C.Shown);
    if (C.Chosen) D.Controls.Shown[stMonitors] = *C.Chosen;
    D.Form.OKBitBtnClick();
    EXPECT_EQ(D.File.Values["Monitors"], C.Saved);
  }
}

// The side of the smallest square around the ball's pixels (those not of the
// background, the picture's corner).
int32_t BallExtent(const TBitmap& Picture) {
  const uint32_t Background = Picture.Row(0)[0];
  int32_t Left = Picture.Width(), Right = -1;
  for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
    for (int32_t X = 0; X < Picture.Width(); ++X) {
      if (Picture.Row(Y)[X] == Background) continue;
      Left = std::min(Left, X);
      Right = std::max(Right, X);
    }
  }
  return Right - Left + 1;
}

// The picture is as large as the picture box, and the ball fills the same
// share of it at any side; a box that changes its side gets the ball anew,
// in the mode shown.
TEST(SettingsDialog, PreviewScalesWithThePictureBox) {
  TDialog Small;
  Small.Form.FormCreate();
  const int32_t SmallExtent = BallExtent(Small.Controls.Pictures.back());
  ASSERT_GT(SmallExtent, PreviewSide / 2);
  ASSERT_LT(SmallExtent, PreviewSide);
  for (const int32_t Side : {57, 141, 170, 226, 339}) {
    SCOPED_TRACE(Side);
    TDialog D;
    D.Controls.Side = Side;
    D.Form.FormCreate();
    const TBitmap& Picture = D.Controls.Pictures.back();
    ASSERT_EQ(Picture.Width(), Side);
    ASSERT_EQ(Picture.Height(), Side);
    EXPECT_NEAR(BallExtent(Picture), double(SmallExtent) * Side / PreviewSide, 2.0);

    // The same dialog opened small, in wireframe, then moved to a screen
    // where its box is Side pixels.
    TDialog Moved;
    Moved.File.Values["RenderMode"] = "3";
    Moved.Form.FormCreate();
    Moved.Controls.Side = Side;
    Moved.Form.PictureResized();
    TDialog Opened;
    Opened.File.Values["RenderMode"] = "3";
    Opened.Controls.Side = Side;
    Opened.Form.FormCreate();
    ASSERT_EQ(Moved.Controls.Pictures.back().Width(), Side);
    EXPECT_TRUE(SamePixels(Moved.Controls.Pictures.back(), Opened.Controls.Pictures.back()));
    EXPECT_EQ(Moved.Form.Settings().RenderMode, mdWireframe);
  }
}

// Lengths scale as Windows' MulDiv scales them: to nearest, halves away from
// zero.
TEST(DialogLayout, LengthsScaleToNearest) {
  struct TCase {
    int32_t Length, Dpi, Scaled;
  };
  const TCase Cases[] = {
      {113, 96, 113},  {113, 192, 226}, {11, 144, 17},    {11, 120, 14},
      {231, 120, 289}, {1, 72, 1},      {1, 47, 0},       {16, 100, 17},
      {0, 192, 0},     {-3, 144, -5},   {458, 960, 4580}, {394, 100, 410},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(ScaleToDpi(C.Length, C.Dpi), C.Scaled) << C.Length << " at " << C.Dpi;
  }
}

// At 96 dpi the controls keep the places the dialog has always had; only
// the Monitors row is new, and OK and Cancel moved down by it.
TEST(DialogLayout, At96DpiTheDialogKeepsItsPlaces) {
  const std::pair<TDialogControl, TRect> Cases[] = {
      {dcBallSizeGroup, {16, 8, 113, 73}},      {dcSizeField, {40, 32, 89, 54}},
      {dcNumBallsGroup, {120, 8, 217, 73}},     {dcNumBallsField, {144, 32, 193, 54}},
      {dcRestitutionGroup, {16, 80, 217, 137}}, {dcRestitutionScroll, {32, 104, 177, 121}},
      {dcShadingGroup, {16, 144, 217, 345}},    {dcPicture, {61, 192, 174, 305}},
      {dcFlatRadio, {32, 168, 81, 185}},        {dcWireRadio, {128, 168, 201, 185}},
      {dcGouraudRadio, {32, 312, 97, 329}},     {dcPhongRadio, {128, 312, 193, 329}},
      {dcOk, {32, 360 + 64, 107, 385 + 64}},    {dcCancel, {128, 360 + 64, 203, 385 + 64}},
  };
  for (const auto& [Control, Rect] : Cases) {
    EXPECT_EQ(ControlRect(Control, LayoutDpi), Rect) << DialogLayout[Control].Caption << Control;
  }
  EXPECT_EQ(DialogClientHeight, 394 + 64);
  EXPECT_EQ(PreviewSide, 113);
}

// At every density the controls stay inside their group boxes and the
// client area, no two controls overlap, and the picture box is a square of
// the preview's side.
TEST(DialogLayout, ControlsStayApartAtEveryDensity) {
  const TDialogControl Groups[] = {dcBallSizeGroup, dcShadingGroup, dcNumBallsGroup,
                                   dcMonitorsGroup, dcRestitutionGroup};
  const auto Inside = [](const TRect& In, const TRect& Out) {
    return In.Left >= Out.Left && In.Top >= Out.Top && In.Right <= Out.Right &&
           In.Bottom <= Out.Bottom && In.Left < In.Right && In.Top < In.Bottom;
  };
  const auto Overlap = [](const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
  };
  const auto IsGroup = [&](int C) { return std::ranges::count(Groups, C) != 0; };
  for (int32_t Dpi = MinDialogDpi; Dpi <= MaxDialogDpi; ++Dpi) {
    const TRect Client{0, 0, ScaleToDpi(DialogClientWidth, Dpi),
                       ScaleToDpi(DialogClientHeight, Dpi)};
    const TRect Picture = ControlRect(dcPicture, Dpi);
    ASSERT_EQ(Picture.Right - Picture.Left, ScaleToDpi(PreviewSide, Dpi)) << Dpi;
    ASSERT_EQ(Picture.Bottom - Picture.Top, ScaleToDpi(PreviewSide, Dpi)) << Dpi;
    for (int C = 0; C < dcControlCount; ++C) {
      const TRect Rect = ControlRect(TDialogControl(C), Dpi);
      ASSERT_TRUE(Inside(Rect, Client)) << C << " at " << Dpi;
      // The group box a control lies in is the last one before it in the
      // tab order.
      if (!IsGroup(C)) {
        int Group = C;
        while (!IsGroup(Group)) --Group;
        if (C != dcOk && C != dcCancel) {
          ASSERT_TRUE(Inside(Rect, ControlRect(TDialogControl(Group), Dpi))) << C << " at " << Dpi;
        }
      }
      for (int Other = C + 1; Other < dcControlCount; ++Other) {
        if (IsGroup(C) || IsGroup(Other)) continue;
        ASSERT_FALSE(Overlap(Rect, ControlRect(TDialogControl(Other), Dpi)))
            << C << " and " << Other << " at " << Dpi;
      }
    }
  }
}

// Each control's group box, which the dialogs open around the controls in
// it: the one whose frame holds it, never a group box that merely comes
// before it; OK and Cancel, below the Monitors box, lie in none, nor does a
// group box.
TEST(DialogLayout, EachControlLiesInTheGroupBoxAroundIt) {
  const std::pair<TDialogControl, std::optional<TDialogControl>> Cases[] = {
      {dcSizeField, dcBallSizeGroup},
      {dcFlatRadio, dcShadingGroup},
      {dcWireRadio, dcShadingGroup},
      {dcPicture, dcShadingGroup},
      {dcNumBallsField, dcNumBallsGroup},
      {dcMonitorsChoice, dcMonitorsGroup},
      {dcOk, std::nullopt},
      {dcCancel, std::nullopt},
      {dcRestitutionScroll, dcRestitutionGroup},
      {dcRestitutionLabel, dcRestitutionGroup},
      {dcShadingGroup, std::nullopt},
      {dcRestitutionGroup, std::nullopt},
  };
  for (const auto& [Control, Group] : Cases) {
    EXPECT_EQ(GroupOf(Control), Group) << DialogLayout[Control].Name;
  }
}

// A screen's density from its size: plain Xvfb says 100 dpi, "-dpi 96" and
// "-dpi 192" what they ask for; sizes that cannot be right give 96.
TEST(DialogLayout, ScreenDensityFromItsSize) {
  struct TCase {
    int32_t Pixels, Millimetres, Dpi;
  };
  const TCase Cases[] = {
      {1280, 325, 100}, {640, 163, 100},  {1280, 339, 96}, {1280, 169, 192},
      {1920, 508, 96},  {3840, 344, 284}, {1920, 0, 96},   {1920, -1, 96},
      {0, 300, 96},     {1920, 1600, 96}, {3840, 10, 96},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(DpiOfScreen(C.Pixels, C.Millimetres), C.Dpi)
        << C.Pixels << " px, " << C.Millimetres << " mm";
  }
}

// A density setting's text (Xft.dpi): a plain decimal number within the
// believed densities, to nearest.
TEST(DialogLayout, DensityFromText) {
  const std::pair<const char*, std::optional<int32_t>> Cases[] = {
      {"96", 96},
      {"192", 192},
      {"144.5", 145},
      {"120.0", 120},
      {"48", 48},
      {"960", 960},
      {"47", std::nullopt},
      {"961", std::nullopt},
      {"", std::nullopt},
      {"dpi", std::nullopt},
      {"-96", std::nullopt},
      {"+96", std::nullopt},
      {" 96", std::nullopt},
      {"96 ", std::nullopt},
      {"1e2", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x60", std::nullopt},
  };
  for (const auto& [Text, Dpi] : Cases) {
    EXPECT_EQ(DpiOfText(Text), Dpi) << '"' << Text << '"';
  }
}

class TFailingFile : public TFakeSettingsFile {
 public:
  void WriteStrings(const std::string&, const std::vector<TSettingsValue>&) override {
    throw ESettingsWriteError("/nowhere/KestrinoSS.INI", "No space left on device");
  }
};

TEST(SettingsDialog, AFailedSaveKeepsTheDialogOpen) {
  TFailingFile File;
  TFakeControls Controls;
  TSettingsForm Form(File, Controls);
  Form.FormCreate();
  Form.OKBitBtnClick();
  EXPECT_FALSE(Controls.Closed);
  EXPECT_EQ(Controls.Errors,
            std::vector<std::string>{
                "Unable to write to /nowhere/KestrinoSS.INI: No space left on device"});
}

}  // namespace
}  // namespace Kestrino
