// Find in the log, and the log's copy and save in the form the build wrote it.
#include "forms/Main.h"

void TMainForm::ConnectFind() {}
