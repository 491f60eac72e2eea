#include "platform/dialog_service.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

TEST(DialogService, ErrorReportAppendsFullStopAboveDot) {
  struct Row { std::string in, out; } rows[] = {
      {"abc", "abc."},
      {"ends.", "ends."},
      {"dash-", "dash-"},  // '-' is below '.'
      {"slash/", "slash/."},
      {"", ""},
      {"\x95\x5C", "\x95\x5C."},  // a multibyte last character: its byte code is above '.'
  };
  for (const auto& r : rows) EXPECT_EQ(ErrorReportText(r.in), r.out) << r.in;
}

TEST(DialogService, ScriptedServiceRecordsAndAnswers) {
  ScriptedDialogService dialogs;
  EXPECT_EQ(&DialogService::Current(), &dialogs);
  dialogs.AnswerBox(MsgResult::No);
  EXPECT_EQ(DialogService::Current().MessageBox("q?", "確認", MsgIcon::Question, MsgButtons::YesNo),
            MsgResult::No);
  EXPECT_EQ(DialogService::Current().MessageBox("q2", "c", MsgIcon::Question, MsgButtons::OkCancel),
            MsgResult::Ok);
  ApplicationTitle() = "proj - MorvaneW";
  ShowErrorReport("bad thing");
  ASSERT_EQ(dialogs.shown().size(), 3u);
  EXPECT_EQ(dialogs.shown()[2].caption, "proj - MorvaneW");
  EXPECT_EQ(dialogs.shown()[2].text, "bad thing.");
  EXPECT_EQ(dialogs.shown()[2].icon, MsgIcon::Error);
  ApplicationTitle() = "MorvaneW";
}

}  // namespace
}  // namespace mrv
