/*
 * Checks the handler boundary through a button click and through direct calls, reading the reports
 * back from the scripted dialog service.
 */
#include "forms/handler_guard.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "core/mrv_error.h"
#include "tests/support/qt_test_app.h"
#include "platform/dialog_service.h"

namespace mrv::test {
namespace {

TEST(HandlerGuardTest, AnErrorInAHandlerIsReportedAndTheProgramGoesOn) {
  EnsureApplication();
  ScriptedDialogService dialogs;
  ApplicationTitle() = "P - MorvaneW";
  QPushButton button;
  int after = 0;
  ConnectHandler(&button, &QPushButton::clicked, &button,
                 [] { throw MrvError("ファイル /x/y を作成できません"); });
  // Slots run in connection order, so this one counts only if the exception before it did not cut
  // the click short.
  ConnectHandler(&button, &QPushButton::clicked, &button, [&] { ++after; });
  button.click();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text, "ファイル /x/y を作成できません.");
  EXPECT_EQ(dialogs.shown()[0].caption, "P - MorvaneW");
  EXPECT_EQ(dialogs.shown()[0].icon, MsgIcon::Error);
  EXPECT_EQ(dialogs.shown()[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(RunHandler([] { throw std::runtime_error("x."); }));
  // This text already ends in a full stop, so it gains none, unlike the first.
  EXPECT_EQ(dialogs.shown().back().text, "x.");
  EXPECT_TRUE(RunHandler([] {}));
  // The title outlives the test, so it is put back.
  ApplicationTitle() = "MorvaneW";
}

}  // namespace
}  // namespace mrv::test
