#include "platform/web/WebServices.h"

#include <algorithm>
#include <cstdlib>

#include "base/Fault.h"
#include "shell/SaverSettings.h"

namespace Kestrino {
namespace {

// Key's spelling among the keys the page keeps (SettingsTable's InBrowser),
// as the settings file names keys; null when the page keeps no such key.
const char* StoredKey(const std::string& Key) {
  for (const TSettingInfo& S : SettingsTable) {
    if (S.InBrowser && SameSettingsName(S.Key, Key)) return S.Key;
  }
  return nullptr;
}

int64_t Area(const TRect& R) { return int64_t{R.Right - R.Left} * int64_t{R.Bottom - R.Top}; }

}  // namespace

std::optional<std::string> PageText(char* Text) {
  if (Text == nullptr) return std::nullopt;
  std::string Value(Text);
  std::free(Text);
  return Value;
}

std::optional<std::string> TWebSettingsStore::ReadString(const std::string&,
                                                         const std::string& Key) const {
  const char* Name = StoredKey(Key);
  if (Name == nullptr) return std::nullopt;
  const std::optional<std::string> Value = PageText(KestrinoPageStorageGet(Name));
  if (!Value) return std::nullopt;
  return std::string(TrimBlanks(*Value));
}

void TWebSettingsStore::WriteStrings(const std::string&,
                                     const std::vector<TSettingsValue>& Values) {
  struct TOld {
    const char* Name;
    std::optional<std::string> Value;
  };
  std::vector<TOld> Set;
  for (const TSettingsValue& V : Values) {
    const char* Name = StoredKey(V.Key);
    if (Name == nullptr) continue;
    TOld Old{Name, PageText(KestrinoPageStorageGet(Name))};
    if (KestrinoPageStorageSet(Name, V.Value.c_str()) == 0) {
      // Back to what was there, last set first, so that a key written twice
      // gets its first old value.
      for (auto It = Set.rbegin(); It != Set.rend(); ++It) {
        if (It->Value) {
          KestrinoPageStorageSet(It->Name, It->Value->c_str());
        } else {
          KestrinoPageStorageRemove(It->Name);
        }
      }
      throw ESettingsWriteError("Cannot write the settings to the browser's storage (" +
                                std::string(Name) + ")");
    }
    Set.push_back(std::move(Old));
  }
}

void ReportFaultsInPage() {
  SetFaultReporter([](const char* Text) { KestrinoPageAlert(Text); });
}

void TWebServices::ShowCursor(bool Show) {
  CursorCount += Show ? 1 : -1;
  KestrinoPageCursorHidden(CursorCount < 0 ? 1 : 0);
}

void TCanvasPicture::Put(const TBitmap& Source, const std::vector<TRect>& Rects) {
  if (Source.Width() != Width || Source.Height() != Height) {
    Width = Source.Width();
    Height = Source.Height();
    Rgba.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), 0xFF000000u);
  }
  // A frame's rectangles come as each ball's last and new one, which mostly
  // overlap: a rectangle goes with one already taken into the one around
  // both where that is no larger than the two, so that the pixels they
  // share are converted and handed over once.
  Merged.clear();
  for (const TRect& Rect : Rects) {
    TRect R{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Width),
            std::min(Rect.Bottom, Height)};
    if (R.Right <= R.Left || R.Bottom <= R.Top) continue;
    for (auto It = Merged.begin(); It != Merged.end();) {
      const TRect Around{std::min(R.Left, It->Left), std::min(R.Top, It->Top),
                         std::max(R.Right, It->Right), std::max(R.Bottom, It->Bottom)};
      if (Area(Around) <= Area(R) + Area(*It)) {
        R = Around;
        It = Merged.erase(It);
      } else {
        ++It;
      }
    }
    Merged.push_back(R);
  }
  for (const TRect& R : Merged) {
    for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
      const uint32_t* From = Source.Row(Y);
      uint32_t* To = Rgba.data() + static_cast<size_t>(Y) * static_cast<size_t>(Width);
      // 0x00RRGGBB is the bytes blue, green, red; the canvas takes red,
      // green, blue, alpha: red and blue change places, alpha is opaque.
      for (int32_t X = R.Left; X < R.Right; ++X) {
        const uint32_t P = From[X];
        To[X] = 0xFF000000u | (P & 0xFF) << 16 | (P & 0xFF00) | (P >> 16 & 0xFF);
      }
    }
    KestrinoPagePut(Canvas, Rgba.data(), Width, Height, R.Left, R.Top, R.Right, R.Bottom);
  }
}

}  // namespace Kestrino
