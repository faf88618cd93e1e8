#pragma once
// SIGTERM, SIGINT and SIGHUP: the operator closing the console.

namespace platform {

void InstallCloseSignals();
bool CloseRequested();
int CloseSignal();         // the signal that asked for the close; 0 for RequestClose or none
void RequestClose();       // as if the signal came (tests)
void ClearCloseRequest();

} // namespace platform
