#pragma once
// The user settings of the workbench (AppSettings), described once by a field table that the
// load, the save and the settings dialog walk; the detected editor, viewer and file manager;
// and the load and save orders over an abstract settings key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/shortcut_text.h"

namespace mrv {

/// The registry key of the user settings (also holds "Last_ApTreeIndex").
inline constexpr std::string_view kSettingsKeyPath = "\\SOFTWARE\\Fenwarde\\Morvane";

/// The user settings: one instance per run, held by the settings dialog; readers take a value
/// from it at each use. A default-constructed instance holds the design defaults.
struct AppSettings {
  AppSettings();

  std::string EditorProg;
  std::string EditorOpt;
  std::string ViewerProg;
  std::string ViewerOpt;
  bool ViewerAuto;
  bool WorkTmpKeep;
  std::string FilerProg;
  std::string FilerOpt;
  std::string Tool1Title;
  std::string Tool1Prog;
  std::string Tool1Opt;
  std::string Tool2Title;
  std::string Tool2Prog;
  std::string Tool2Opt;
  std::string Tool3Title;
  std::string Tool3Prog;
  std::string Tool3Opt;
  ShortCut HotKey1;
  ShortCut HotKey2;
  ShortCut HotKey3;
  ShortCut HotKey4;
  ShortCut HotKey5;
  bool HotKey1Enable;
  bool HotKey2Enable;
  bool HotKey3Enable;
  bool HotKey4Enable;
  bool HotKey5Enable;
  bool ExecWindowDisp;
  bool ExecFinBeep;
  bool SaveLastApSel;
  bool NyacusUseCheck;
  // The workbench's own additions, stored after the design's fields.
  bool ExecFinNotify;        ///< a desktop notice when a long command ends behind other windows
  int32_t ExecFinNotifySec;  ///< "long": at least this many seconds

  /// HotKey1..HotKey5 and HotKey1Enable..HotKey5Enable by number n = 1 to 5.
  ShortCut& HotKey(int n);
  bool& HotKeyEnable(int n);
};

/// How a field is held and stored: text (REG_SZ; REG_EXPAND_SZ read unexpanded), flag
/// (REG_DWORD 0/1, any non-zero reads as on), key combination (REG_SZ holding ShortcutText),
/// integer (REG_DWORD, read into the field's range).
enum class SettingKind { Text, Flag, KeyCombination, Integer };

/// One field of AppSettings: its name (also its registry value name), kind, member and design
/// default. Exactly one of text/flag/key/integer is set, matching kind.
struct SettingField {
  std::string_view name;
  SettingKind kind = SettingKind::Text;
  std::string AppSettings::*text = nullptr;
  bool AppSettings::*flag = nullptr;
  ShortCut AppSettings::*key = nullptr;
  std::string_view text_default;
  bool flag_default = false;
  ShortCut key_default = 0;
  int32_t AppSettings::*integer = nullptr;
  int32_t integer_default = 0;
  int32_t integer_min = 0;
  int32_t integer_max = 0;
  /// The default comes from the program detection at each load.
  bool detected = false;
  /// One of the workbench's own additions after the design's fields: a save writes it only
  /// once it differs from its default or is stored already, so a store that never had it stays
  /// as the design's save leaves it, and reads back the default.
  bool added = false;
};

/// Every field in storage order, which is also the order of load and save: the design's
/// fields, then the additions. One table.
std::span<const SettingField> AllSettingFields();
/// The design's fields: the first ones of AllSettingFields().
std::span<const SettingField> SettingFields();
/// The first this many fields of SettingFields() are read and written before the tool menu
/// captions are set; the rest after them.
inline constexpr size_t kFieldsBeforeToolCaptions = 17;

/// The design captions of the tool menu items ToolExec1..ToolExec3, in force until a load finds
/// the settings key or a save runs.
inline constexpr std::array<std::string_view, 3> kToolMenuDesignCaptions = {
    "ツール１起動(&X)", "ツール２起動(&Y)", "ツール３起動(&Z)"};
/// The captions of ToolExec1..ToolExec3 for the given settings: the whole title of each slot.
std::array<std::string, 3> ToolMenuCaptions(const AppSettings& settings);

// ---- Detection of editor, viewer and file manager ----

/// Finds a program by name: its full path, or the empty text when it is not there. Injected so
/// tests can detect over folders of stand-in programs.
using ProgramLookup = std::function<std::string(std::string_view name)>;

/// The first folder of path_list (colon-separated; an empty entry is the current folder) that
/// holds an executable regular file called name: that file's path; else the empty text.
std::string FindProgramOnPath(std::string_view name, std::string_view path_list);
/// A lookup along the given PATH text.
ProgramLookup PathLookup(std::string path_list);
/// A lookup along the process's PATH as it is at each call.
ProgramLookup ProcessPathLookup();

/// A GUI editor that takes a line option: offered as editor and viewer, in detection order.
struct EditorCandidate {
  std::string_view program;
  std::string_view editor_opt;  ///< %d the line, %s the quoted file
  std::string_view viewer_opt;  ///< %s the quoted log file
};
const std::vector<EditorCandidate>& EditorCandidates();
/// The file manager and the fallback for every program: the desktop's opener.
inline constexpr std::string_view kDesktopOpener = "xdg-open";

struct DetectedPrograms {
  std::string EditorProg, EditorOpt, ViewerProg, ViewerOpt, FilerProg, FilerOpt;
};
/// The first editor candidate that the lookup finds serves as editor and viewer, the file
/// manager is the opener with "%s"; with no candidate, the opener with "%s" for all three.
/// Programs are the found full paths; an opener not found stays its bare name.
DetectedPrograms DetectPrograms(const ProgramLookup& lookup);
void ApplyDetectedPrograms(AppSettings& settings, const DetectedPrograms& detected);

// ---- Load and save ----

/// The settings key as the load and the save use it, after the registry's own rules (value
/// names case-blind). Reads and writes throw MrvError with the registry's messages.
class SettingsKey {
 public:
  virtual ~SettingsKey() = default;
  /// Opens the settings key; with create, creates it and every missing key above it. False when
  /// it does not exist (without create) or cannot be opened or created.
  virtual bool Open(bool create) = 0;
  virtual void Close() = 0;
  virtual bool ValueExists(std::string_view name) = 0;
  /// A REG_SZ or REG_EXPAND_SZ value as stored (unexpanded); empty when missing. Another type:
  /// "'%s' のデータ型が不正です".
  virtual std::string ReadString(std::string_view name) = 0;
  /// A 32-bit integer value, non-zero is true. Data over four bytes: "'%s' の取得に失敗しました";
  /// another type: "'%s' のデータ型が不正です".
  virtual bool ReadBool(std::string_view name) = 0;
  /// Failure: "'%s' の設定に失敗しました".
  virtual void WriteString(std::string_view name, const std::string& value) = 0;
  /// Writes the integer 1 or 0. Failure: "'%s' の設定に失敗しました".
  virtual void WriteBool(std::string_view name, bool value) = 0;
  /// A 32-bit integer value. Data over four bytes: "'%s' の取得に失敗しました"; another type:
  /// "'%s' のデータ型が不正です". A key that holds flags and texts only reads every integer
  /// as of another type.
  virtual int32_t ReadInteger(std::string_view name);
  /// Failure: "'%s' の設定に失敗しました", also from a key that holds flags and texts only.
  virtual void WriteInteger(std::string_view name, int32_t value);
};

/// Receives the three tool menu captions when a load finds the key and at every save.
using ToolCaptionSink = std::function<void(const std::array<std::string, 3>&)>;

/// Detected defaults into the six program fields, then, if the settings key exists, every
/// stored value by the rule of its kind in storage order (AllSettingFields), the tool captions
/// after Tool3Opt.
/// A failed read throws MrvError: the fields before it are loaded, the later ones keep what
/// they hold. Returns whether the key existed.
bool LoadSettings(AppSettings& settings, SettingsKey& key, const DetectedPrograms& detected,
                  const ToolCaptionSink& captions);

/// Opens (creating) the settings key and writes every field in storage order (an added one by
/// its rule), the tool captions after Tool3Opt. Key not openable: nothing written, nothing reported
/// (false). A failed write throws MrvError: the values after it keep their stored contents.
bool SaveSettings(const AppSettings& settings, SettingsKey& key, const ToolCaptionSink& captions);

}  // namespace mrv
