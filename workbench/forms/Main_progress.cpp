// The elapsed time and progress of a run, and the desktop notice when a long run ends.
#include "forms/Main.h"

void TMainForm::ConnectProgress() {}

void TMainForm::BuildRunStarted(const std::string&, const std::string&) {}

void TMainForm::BuildRunEnded(uint32_t) {}
