#include "core/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/codepage.h"
#include "core/mrv_error.h"

namespace mrv {
namespace {

// Sets just the member pointer that fits the kind and leaves the other two null. Code that walks
// the table switches on kind and uses the pointer unchecked, so the two must agree.
constexpr SettingField Text(std::string_view name, std::string AppSettings::*member,
                            std::string_view def, bool detected = false) {
  SettingField f;
  f.name = name;
  f.kind = SettingKind::Text;
  f.text = member;
  f.text_default = def;
  f.detected = detected;
  return f;
}

constexpr SettingField Flag(std::string_view name, bool AppSettings::*member, bool def) {
  SettingField f;
  f.name = name;
  f.kind = SettingKind::Flag;
  f.flag = member;
  f.flag_default = def;
  return f;
}

constexpr SettingField Integer(std::string_view name, int32_t AppSettings::*member, int32_t def,
                               int32_t min, int32_t max) {
  SettingField f;
  f.name = name;
  f.kind = SettingKind::Integer;
  f.integer = member;
  f.integer_default = def;
  f.integer_min = min;
  f.integer_max = max;
  return f;
}

constexpr SettingField Added(SettingField f) {
  f.added = true;
  return f;
}

constexpr SettingField Key(std::string_view name, ShortCut AppSettings::*member, ShortCut def) {
  SettingField f;
  f.name = name;
  f.kind = SettingKind::KeyCombination;
  f.key = member;
  f.key_default = def;
  return f;
}

// Slots 1 and 3 are a serial terminal, slot 2 a print spooler; titles are the program's name
// followed by "起動". Texts here are UTF-8 and converted to the code page when applied.
constexpr std::string_view kSerialTerminal = "/usr/bin/minicom";
constexpr std::string_view kPrinter = "/usr/bin/lpr";
constexpr std::string_view kOpenerDefault = "xdg-open";

constexpr ShortCut kCtrlAlt = kShortCutCtrl | kShortCutAlt;

// The design's fields: the first this many of the table.
constexpr size_t kDesignFieldCount = 31;

const std::vector<SettingField>& Table() {
  using S = AppSettings;
  static const std::vector<SettingField> fields = {
      Text("EditorProg", &S::EditorProg, kOpenerDefault, true),
      Text("EditorOpt", &S::EditorOpt, "%s", true),
      Text("ViewerProg", &S::ViewerProg, kOpenerDefault, true),
      Text("ViewerOpt", &S::ViewerOpt, "%s", true),
      Flag("ViewerAuto", &S::ViewerAuto, false),
      Flag("WorkTmpKeep", &S::WorkTmpKeep, true),
      Text("FilerProg", &S::FilerProg, kOpenerDefault, true),
      Text("FilerOpt", &S::FilerOpt, "%s", true),
      Text("Tool1Title", &S::Tool1Title, "minicom起動"),
      Text("Tool1Prog", &S::Tool1Prog, kSerialTerminal),
      Text("Tool1Opt", &S::Tool1Opt, "-COM2 -P%s"),
      Text("Tool2Title", &S::Tool2Title, "lpr起動"),
      Text("Tool2Prog", &S::Tool2Prog, kPrinter),
      Text("Tool2Opt", &S::Tool2Opt, "%s"),
      Text("Tool3Title", &S::Tool3Title, "Tool3Title"),
      Text("Tool3Prog", &S::Tool3Prog, kSerialTerminal),
      Text("Tool3Opt", &S::Tool3Opt, "-COM2 -P%s"),
      Key("HotKey1", &S::HotKey1, kCtrlAlt | 'J'),
      Key("HotKey2", &S::HotKey2, kCtrlAlt | 'K'),
      Key("HotKey3", &S::HotKey3, kCtrlAlt | 'L'),
      Key("HotKey4", &S::HotKey4, kCtrlAlt | 'I'),
      Key("HotKey5", &S::HotKey5, kCtrlAlt | 'O'),
      Flag("HotKey1Enable", &S::HotKey1Enable, true),
      Flag("HotKey2Enable", &S::HotKey2Enable, true),
      Flag("HotKey3Enable", &S::HotKey3Enable, true),
      Flag("HotKey4Enable", &S::HotKey4Enable, true),
      Flag("HotKey5Enable", &S::HotKey5Enable, true),
      Flag("ExecWindowDisp", &S::ExecWindowDisp, false),
      Flag("ExecFinBeep", &S::ExecFinBeep, true),
      Flag("SaveLastApSel", &S::SaveLastApSel, true),
      Flag("NyacusUseCheck", &S::NyacusUseCheck, true),
      // The workbench's own: the notice when a command of at least so many seconds ends while
      // the window is not active (up to a day).
      Added(Flag("ExecFinNotify", &S::ExecFinNotify, true)),
      Added(Integer("ExecFinNotifySec", &S::ExecFinNotifySec, 10, 0, 86400)),
  };
  return fields;
}

}  // namespace

std::span<const SettingField> AllSettingFields() { return Table(); }

std::span<const SettingField> SettingFields() {
  return AllSettingFields().first(kDesignFieldCount);
}

int32_t SettingsKey::ReadInteger(std::string_view name) {
  throw MrvError("'" + std::string(name) + CodePage::Current().FromUtf8("' のデータ型が不正です"));
}

void SettingsKey::WriteInteger(std::string_view name, int32_t) {
  throw MrvError("'" + std::string(name) + CodePage::Current().FromUtf8("' の設定に失敗しました"));
}

AppSettings::AppSettings() {
  const CodePage& cp = CodePage::Current();
  for (const SettingField& f : AllSettingFields()) {
    switch (f.kind) {
      case SettingKind::Text:
        this->*f.text = cp.FromUtf8(f.text_default);
        break;
      case SettingKind::Flag:
        this->*f.flag = f.flag_default;
        break;
      case SettingKind::KeyCombination:
        this->*f.key = f.key_default;
        break;
      case SettingKind::Integer:
        this->*f.integer = f.integer_default;
        break;
    }
  }
}

// Numbers outside 1 to 5 fall back to the first key: HotKey(0) and HotKey(6) both return HotKey1.
ShortCut& AppSettings::HotKey(int n) {
  ShortCut AppSettings::*keys[] = {&AppSettings::HotKey1, &AppSettings::HotKey2,
                                   &AppSettings::HotKey3, &AppSettings::HotKey4,
                                   &AppSettings::HotKey5};
  return this->*keys[(n >= 1 && n <= 5) ? n - 1 : 0];
}

bool& AppSettings::HotKeyEnable(int n) {
  bool AppSettings::*flags[] = {&AppSettings::HotKey1Enable, &AppSettings::HotKey2Enable,
                                &AppSettings::HotKey3Enable, &AppSettings::HotKey4Enable,
                                &AppSettings::HotKey5Enable};
  return this->*flags[(n >= 1 && n <= 5) ? n - 1 : 0];
}

std::array<std::string, 3> ToolMenuCaptions(const AppSettings& settings) {
  return {settings.Tool1Title, settings.Tool2Title, settings.Tool3Title};
}

// ---- Detection ----

std::string FindProgramOnPath(std::string_view name, std::string_view path_list) {
  if (name.empty()) return {};
  size_t start = 0;
  // Entries may be empty: /a::/b gives /a, the current folder and /b. An empty list still makes
  // one pass. After a trailing colon start equals the length, which substr accepts.
  for (;;) {
    size_t end = path_list.find(':', start);
    std::string_view dir = path_list.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat st {};
    // Folders usually carry execute permission too, so access alone would accept one with this
    // name.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

ProgramLookup PathLookup(std::string path_list) {
  return [path_list = std::move(path_list)](std::string_view name) {
    return FindProgramOnPath(name, path_list);
  };
}

ProgramLookup ProcessPathLookup() {
  return [](std::string_view name) {
    const char* path = std::getenv("PATH");
    // An unset PATH gives a null pointer, which must not become a string_view; it is searched as
    // the empty list.
    return FindProgramOnPath(name, path ? path : "");
  };
}

const std::vector<EditorCandidate>& EditorCandidates() {
  static const std::vector<EditorCandidate> candidates = {
      {"geany", "+%d %s", "+1 %s"},
      {"gedit", "+%d %s", "+1 %s"},
      {"kate", "-l %d %s", "-l 1 %s"},
  };
  return candidates;
}

// Each candidate is looked up along the whole path before the next is tried, so the candidate
// order beats the folder order.
DetectedPrograms DetectPrograms(const ProgramLookup& lookup) {
  std::string opener = lookup(kDesktopOpener);
  if (opener.empty()) opener = std::string(kDesktopOpener);
  DetectedPrograms d;
  d.FilerProg = opener;
  d.FilerOpt = "%s";
  for (const EditorCandidate& c : EditorCandidates()) {
    std::string path = lookup(c.program);
    if (path.empty()) continue;
    d.EditorProg = d.ViewerProg = path;
    d.EditorOpt = std::string(c.editor_opt);
    d.ViewerOpt = std::string(c.viewer_opt);
    return d;
  }
  d.EditorProg = d.ViewerProg = opener;
  d.EditorOpt = d.ViewerOpt = "%s";
  return d;
}

void ApplyDetectedPrograms(AppSettings& s, const DetectedPrograms& d) {
  s.EditorProg = d.EditorProg;
  s.EditorOpt = d.EditorOpt;
  s.ViewerProg = d.ViewerProg;
  s.ViewerOpt = d.ViewerOpt;
  s.FilerProg = d.FilerProg;
  s.FilerOpt = d.FilerOpt;
}

// ---- Load and save ----

namespace {

// Closes the key however the walk ends.
class KeyCloser {
 public:
  // Made after Open has succeeded, so a failed Open is not followed by Close. It holds a
  // reference, so the key must outlive it.
  explicit KeyCloser(SettingsKey& key) : key_(key) {}
  ~KeyCloser() { key_.Close(); }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

 private:
  SettingsKey& key_;
};

void ReadField(AppSettings& s, const SettingField& f, SettingsKey& key) {
  switch (f.kind) {
    case SettingKind::Text: {
      std::string value = key.ReadString(f.name);
      if (!value.empty()) s.*f.text = std::move(value);
      break;
    }
    case SettingKind::Flag:
      if (key.ValueExists(f.name)) s.*f.flag = key.ReadBool(f.name);
      break;
    case SettingKind::KeyCombination: {
      std::string value = key.ReadString(f.name);
      if (!value.empty()) s.*f.key = ShortcutFromText(value);
      break;
    }
    case SettingKind::Integer:
      if (key.ValueExists(f.name))
        s.*f.integer = std::clamp(key.ReadInteger(f.name), f.integer_min, f.integer_max);
      break;
  }
}

void WriteField(const AppSettings& s, const SettingField& f, SettingsKey& key) {
  switch (f.kind) {
    case SettingKind::Text:
      key.WriteString(f.name, s.*f.text);
      break;
    case SettingKind::Flag:
      key.WriteBool(f.name, s.*f.flag);
      break;
    case SettingKind::KeyCombination:
      key.WriteString(f.name, ShortcutText(s.*f.key));
      break;
    case SettingKind::Integer:
      key.WriteInteger(f.name, s.*f.integer);
      break;
  }
}

// An added field still at its default is left out of a store that does not have it.
bool Unwritten(const AppSettings& s, const SettingField& f, SettingsKey& key) {
  if (!f.added) return false;
  const bool at_default = (f.kind == SettingKind::Flag && s.*f.flag == f.flag_default) ||
                          (f.kind == SettingKind::Integer && s.*f.integer == f.integer_default);
  return at_default && !key.ValueExists(f.name);
}

}  // namespace

bool LoadSettings(AppSettings& settings, SettingsKey& key, const DetectedPrograms& detected,
                  const ToolCaptionSink& captions) {
  ApplyDetectedPrograms(settings, detected);
  if (!key.Open(false)) return false;
  KeyCloser closer(key);
  const auto fields = AllSettingFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i == kFieldsBeforeToolCaptions && captions) captions(ToolMenuCaptions(settings));
    ReadField(settings, fields[i], key);
  }
  return true;
}

bool SaveSettings(const AppSettings& settings, SettingsKey& key, const ToolCaptionSink& captions) {
  if (!key.Open(true)) return false;
  KeyCloser closer(key);
  const auto fields = AllSettingFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i == kFieldsBeforeToolCaptions && captions) captions(ToolMenuCaptions(settings));
    if (!Unwritten(settings, fields[i], key)) WriteField(settings, fields[i], key);
  }
  return true;
}

}  // namespace mrv
