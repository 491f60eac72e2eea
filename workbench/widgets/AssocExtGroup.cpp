#include "widgets/AssocExtGroup.h"

#include <utility>

// The group's controls come with the association service; until then it is an empty group.
TAssocExtGroup::TAssocExtGroup(mrv::FileAssociation* association, std::string program_path,
                               QWidget* parent)
    : QGroupBox(QString::fromUtf8("拡張子関連付"), parent),
      association_(association),
      program_path_(std::move(program_path)) {
  setObjectName("AssocExtGroup");
}

TAssocExtGroup::~TAssocExtGroup() = default;

void TAssocExtGroup::ShowAssocStatus() {}
