// The problems list under the log, its counts and next / previous diagnostic.
#include "forms/Main.h"

void TMainForm::ConnectProblems() {}
