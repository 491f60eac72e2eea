// The project tree and list over catalogues whose names test the list's order: the list must
// come out as sorted inserts into a sorted list box would leave it, and the tree's nodes, made
// on demand, must be those of the tree model.
#include <QListWidget>
#include <algorithm>

#include "core/catalogue.h"
#include "forms/Main.h"
#include "forms/main_form_fixture.h"
#include "widgets/qt_text.h"

namespace mrv::test {
namespace {

using CatalogueViewTest = MainFormFixture;

// A list box item ordered as the project list orders: without regard to case, then by code.
class SortedItem : public QListWidgetItem {
 public:
  SortedItem(const QString& text, int index) : QListWidgetItem(text) {
    setData(Qt::UserRole, index);
  }
  bool operator<(const QListWidgetItem& other) const override {
    int c = text().compare(other.text(), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : text() < other.text();
  }
};

// What sorted inserts of items (in the order given) into a sorted list box leave.
std::vector<std::pair<std::string, int>> SortedInserts(
    const std::vector<std::pair<std::string, int>>& items) {
  QListWidget list;
  list.setSortingEnabled(true);
  for (const auto& [text, index] : items) list.addItem(new SortedItem(ToQt(text), index));
  std::vector<std::pair<std::string, int>> out;
  for (int i = 0; i < list.count(); ++i)
    out.emplace_back(FromQt(list.item(i)->text()), list.item(i)->data(Qt::UserRole).toInt());
  return out;
}

std::vector<std::pair<std::string, int>> Shown(const ApListView* list) {
  std::vector<std::pair<std::string, int>> out;
  for (int i = 0; i < list->count(); ++i)
    out.emplace_back(FromQt(list->item(i)->text()), list->item(i)->data(Qt::UserRole).toInt());
  return out;
}

TEST_F(CatalogueViewTest, ListOrderAndTreeNodesMatchSortedInsertsAndTheModel) {
  // Case variants, shared prefixes longer and shorter than eight bytes, repeated names (the
  // later one lists first among equals), punctuation around the letters, non-ASCII names.
  const std::vector<std::string> names{"abc",
                                       "ABC",
                                       "Abc",
                                       "ab",
                                       "abd",
                                       "日本",
                                       "ｱｲｳ",
                                       "a_b",
                                       "a[b",
                                       "Z",
                                       "abc",
                                       "prefix-long-name-1",
                                       "PREFIX-long-name-10",
                                       "prefix-long-name-2",
                                       "prefix-long-name-1",
                                       "Ünïcode",
                                       "ünïcode",
                                       "a`b",
                                       "a^b",
                                       "x",
                                       "X",
                                       "ab"};
  const char* envs[] = {"X", "", "Y", "Q"};
  std::string catalogue;
  for (size_t i = 0; i < names.size(); ++i)
    catalogue += "[" + names[i] + "]\r\nEnvSelect=" + envs[i % 4] + "\r\nWorkFolder=a/\r\n\r\n";
  WriteFile(prog_ / "Morvane.ini", catalogue);
  TMainForm& f = Start();

  const ApTreeModel model =
      BuildApTree(f.ProjectCatalogue, f.SectionList, EnvChoiceList(f.EnvDefinitionFile));
  for (int root : model.roots) {
    ClickNode(root);
    std::vector<std::pair<std::string, int>> children;
    for (int c : model.ChildrenOf(root))
      children.emplace_back(model.nodes[static_cast<size_t>(c)].caption, c);
    EXPECT_EQ(Shown(f.ApView), SortedInserts(children)) << model.nodes[root].caption;
  }
  // A root opened by the user gets its nodes; every node is found by its index, with caption
  // and parent as the model has them.
  QTreeWidgetItem* root_x = f.NodeAtTreeIndex(model.roots[2]);
  f.ApTree->expandItem(root_x);
  EXPECT_EQ(root_x->childCount(), static_cast<int>(model.ChildrenOf(model.roots[2]).size()));
  for (const ApTreeNode& node : model.nodes) {
    QTreeWidgetItem* item = f.NodeAtTreeIndex(node.index);
    ASSERT_NE(item, nullptr) << node.index;
    EXPECT_EQ(FromQt(item->text(0)), node.caption);
    EXPECT_EQ(f.TreeIndexOf(item), node.index);
    EXPECT_EQ(item->parent() ? f.TreeIndexOf(item->parent()) : -1, node.parent);
  }
  EXPECT_EQ(f.NodeAtTreeIndex(static_cast<int>(model.nodes.size())), nullptr);

  // An apply lists every project, each carrying 0, in the same order; a second one (in place)
  // and one of a new project too.
  std::vector<std::pair<std::string, int>> all;
  for (const std::string& s : f.SectionList) all.emplace_back(s, 0);
  ClickNode(0);
  for (const char* applied : {"abd", "abd", "aBc2"}) {
    ClickItem(applied == std::string("aBc2") ? "abd" : applied);
    f.EditApClick();
    f.ProjectName->setText(QString::fromUtf8(applied));
    f.ApInfoApplyBtnClick();
    ASSERT_FALSE(f.Editing()) << applied;
    if (applied == std::string("aBc2")) all.emplace_back(applied, 0);
    EXPECT_EQ(Shown(f.ApView), SortedInserts(all)) << applied;
    EXPECT_EQ(SelectedItem(), applied);
    const ApTreeModel now =
        BuildApTree(f.ProjectCatalogue, f.SectionList, EnvChoiceList(f.EnvDefinitionFile));
    ASSERT_EQ(f.NodeAtTreeIndex(static_cast<int>(now.nodes.size()) - 1) != nullptr, true);
    EXPECT_EQ(FromQt(f.NodeAtTreeIndex(static_cast<int>(now.nodes.size()) - 1)->text(0)),
              now.nodes.back().caption);
  }
}

}  // namespace
}  // namespace mrv::test
