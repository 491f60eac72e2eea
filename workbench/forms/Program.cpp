#include "forms/Program.h"

#include <string>
#include <vector>

#include <QCoreApplication>

#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "forms/qt_text.h"

int RunProgram(int argc, char** argv) {
  mrv::MorvaneApplication app(argc, argv);
  MainFormOptions options;
  options.program_path = mrv::FromQt(QCoreApplication::applicationFilePath());
  for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
  TMainForm main_form(options);
  main_form.showMaximized();
  return app.exec();
}
