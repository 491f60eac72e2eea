#pragma once
// The main of an in-process end-to-end test: the tests run on an X server of their own when
// Xvfb can start (without one, each test finds no display and says so).

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <memory>

#include "core/codepage.h"
#include "tests/e2e/xvfb_session.h"

namespace mrv::e2e {

/// on_display runs once the X server is up, before the application is made (to start a window
/// manager, say); at_end after the application has gone, before the X server ends.
inline int RunTestsOnXvfb(int argc, char** argv, const std::function<void()>& on_display = {},
                          const std::function<void()>& at_end = {}) {
  ::testing::InitGoogleTest(&argc, argv);
  CodePage::SetCurrent(CodePage::FromName("UTF-8"));
  std::unique_ptr<QApplication> app;
  if (OnPath("Xvfb") && StartXvfb()) {
    if (on_display) on_display();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QApplication>(argc, argv);
  }
  const int rc = RUN_ALL_TESTS();
  app.reset();
  if (at_end) at_end();
  StopXvfb();
  return rc;
}

}  // namespace mrv::e2e
