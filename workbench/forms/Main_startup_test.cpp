// The program block has the window's two files read on another thread while Qt starts: the
// window made from those must be the window that reads them itself, errors included.
#include <future>

#include "core/mrv_error.h"
#include "forms/main_form_fixture.h"

namespace mrv::test {
namespace {

// What the window took from its files, as the user and the next apply meet it.
struct Taken {
  std::vector<std::string> boxes;
  std::string catalogue_path;
  std::vector<std::string> sections, list, tree, env_choices;
  bool catalogue_writable = false;

  bool operator==(const Taken&) const = default;
};

void PrintTo(const Taken& t, std::ostream* os) {
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += "[" + x + "]";
    return s;
  };
  *os << "boxes " << join(t.boxes) << " path " << t.catalogue_path << " sections "
      << join(t.sections) << " list " << join(t.list) << " tree " << join(t.tree) << " env "
      << join(t.env_choices) << " writable " << t.catalogue_writable;
}

class StartUpFilesTest : public MainFormFixture {
 protected:
  Taken Make(bool read_ahead, const std::vector<std::string>& args) {
    const size_t boxes_before = dialogs_.shown().size();
    MainFormOptions options;
    options.program_path = ProgramPath();
    options.args = args;
    options.registry_file = RegistryFile();
    options.temp_folder = (prog_ / "tmp").string();
    if (read_ahead) {
      auto ahead = std::make_shared<std::future<StartUpFiles>>(
          std::async(std::launch::async,
                     [path = ProgramPath(), args] { return ReadStartUpFiles(path, args); }));
      ahead->wait();  // read before the window exists, as the program block has it
      options.start_up_files = [ahead] { return ahead->get(); };
    }
    form_ = std::make_unique<TMainForm>(options);
    TMainForm& f = *form_;
    Taken t;
    for (size_t i = boxes_before; i < dialogs_.shown().size(); ++i)
      t.boxes.push_back(dialogs_.shown()[i].text);
    t.catalogue_path = f.CataloguePath;
    t.sections = f.SectionList.ToVector();
    f.ApTree->setCurrentItem(f.AllNode);
    f.ApTreeClick();  // "全て" lists every project
    t.list = ListItems();
    for (int r = 0; r < f.ApTree->topLevelItemCount(); ++r) {
      QTreeWidgetItem* root = f.ApTree->topLevelItem(r);
      f.ApTree->expandItem(root);
      std::string line = root->text(0).toStdString() + ":";
      for (int c = 0; c < root->childCount(); ++c)
        line += " " + root->child(c)->text(0).toStdString() + "=" +
                std::to_string(f.TreeIndexOf(root->child(c)));
      t.tree.push_back(line);
    }
    for (int i = 0; i < f.EnvSelect->count(); ++i)
      t.env_choices.push_back(f.EnvSelect->itemText(i).toStdString());
    // A catalogue that could not be read is never written over; one that could is put back
    // as it was.
    const bool regular = std::filesystem::is_regular_file(f.CataloguePath);
    const std::string bytes = regular ? ReadFile(f.CataloguePath) : std::string();
    try {
      f.ProjectCatalogue.UpdateFile();
      t.catalogue_writable = true;
    } catch (const MrvError&) {
    }
    if (regular) WriteFile(f.CataloguePath, bytes);
    form_.reset();
    return t;
  }
};

TEST_F(StartUpFilesTest, FilesReadAheadMakeTheWindowThatReadsThemItself) {
  const std::filesystem::path other = dir_.path() / "other";
  std::filesystem::create_directories(other);
  WriteFile(other / "Morvane.ini",
            "[ビルド]\r\nEnvSelect=X\r\n[b]\r\nEnvSelect=Y\r\n[B]\r\nEnvSelect=Q\r\n[a2]\r\n"
            "EnvSelect=X\r\n[]\r\n[ビルド]\r\nEnvSelect=\r\n");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> args;
    size_t boxes;
  };
  const Case cases[] = {
      {"the sample files", [] {}, {}, 0},
      {"the environment file moves the catalogue",
       [&] {
         WriteFile(prog_ / "Morvane.env",
                   "[COMMON]\r\nMRVINIDIR=" + other.string() + "\r\n[X]\r\nA=1\r\n[Y]\r\n[X]\r\n");
       },
       {},
       0},
      {"an argument moves it back", [] {}, {"/P=", "x.mak"}, 0},
      {"an environment file that cannot be read",
       [&] {
         std::filesystem::remove(prog_ / "Morvane.env");
         std::filesystem::create_directories(prog_ / "Morvane.env");
       },
       {},
       1},
      {"a catalogue that cannot be read too",
       [&] {
         std::filesystem::remove(prog_ / "Morvane.ini");
         std::filesystem::create_directories(prog_ / "Morvane.ini");
       },
       {},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const Taken itself = Make(false, c.args);
    const Taken ahead = Make(true, c.args);
    EXPECT_EQ(ahead, itself);
    EXPECT_EQ(itself.boxes.size(), c.boxes);
  }
}

}  // namespace
}  // namespace mrv::test
