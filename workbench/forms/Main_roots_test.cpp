// The roots of the project tree after the catalogue changes while the window runs: each shows
// the caption, picture, tree index and projects that a window started over the same files
// shows.

#include <QImage>
#include <QTreeWidget>
#include <ostream>
#include <string>
#include <vector>

#include "forms/main_form_fixture.h"
#include "forms/pictures.h"

namespace mrv::test {
namespace {

class TreeRootsTest : public MainFormFixture {
 protected:
  struct Root {
    std::string caption;
    int index;
    bool picture;
    std::vector<std::string> projects;
    bool operator==(const Root&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Root& r) {
      os << r.caption << "@" << r.index << (r.picture ? "" : " (no picture)") << " {";
      for (const std::string& p : r.projects) os << " " << p;
      return os << " }";
    }
  };
  // Every root as shown, its projects read through the tree index as a click finds them.
  std::vector<Root> Roots() {
    TMainForm& f = *form_;
    const QImage picture = PictureIcon(Picture::EnvRoot).pixmap(16).toImage();
    std::vector<Root> out;
    for (int r = 0; r < f.ApTree->topLevelItemCount(); ++r) {
      QTreeWidgetItem* root = f.ApTree->topLevelItem(r);
      Root shown{root->text(0).toStdString(),
                 f.TreeIndexOf(root),
                 root->icon(0).pixmap(16).toImage() == picture,
                 {}};
      f.ApTree->expandItem(root);
      for (int c = 0; c < root->childCount(); ++c) {
        QTreeWidgetItem* node = root->child(c);
        shown.projects.push_back(node->text(0).toStdString() + "@" +
                                 std::to_string(f.TreeIndexOf(node)));
        EXPECT_EQ(f.NodeAtTreeIndex(f.TreeIndexOf(node)), node);
      }
      EXPECT_EQ(f.NodeAtTreeIndex(f.TreeIndexOf(root)), root);
      out.push_back(std::move(shown));
    }
    return out;
  }
  std::vector<Root> RootsOfANewStart() {
    form_.reset();
    Start();
    return Roots();
  }
  void Type(QWidget* w, const std::string& text) { TMainForm::SetTextOf(w, text); }
};

TEST_F(TreeRootsTest, AfterApplyDeleteAndRebuildTheRootsAreThoseOfANewStart) {
  TMainForm& f = Start();
  // A new project in Y, one appended at the end: the layout is updated in place.
  f.NewApClick();
  Type(f.ProjectName, "D");
  Type(f.EnvSelect, "Y");
  Type(f.WorkFolder, "a");
  f.ApInfoApplyBtnClick();
  ASSERT_FALSE(f.Editing());
  // B moves from X to Y: written in place.
  ClickItem("B");
  f.EditApClick();
  Type(f.EnvSelect, "Y");
  f.ApInfoApplyBtnClick();
  ASSERT_FALSE(f.Editing());
  std::vector<Root> after_apply = Roots();
  EXPECT_EQ(after_apply, RootsOfANewStart());
  ASSERT_EQ(after_apply.size(), 4u);
  EXPECT_EQ(after_apply[3].caption, "Y");
  EXPECT_TRUE(after_apply[3].picture);

  // A delete leaves the tree as it was; the next apply rebuilds it without the project.
  TMainForm& g = *form_;
  ClickItem("A");
  g.DeleteApClick();
  ClickItem("C");
  g.EditApClick();
  Type(g.MakeCmd, "make -f%s all");
  g.ApInfoApplyBtnClick();
  ASSERT_FALSE(g.Editing());
  std::vector<Root> rebuilt = Roots();
  EXPECT_EQ(rebuilt, RootsOfANewStart());
  for (const Root& r : rebuilt) EXPECT_TRUE(r.picture) << r.caption;
}

}  // namespace
}  // namespace mrv::test
