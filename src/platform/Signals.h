#pragma once
// SIGTERM, SIGINT and SIGHUP: the operator closing the console.

namespace platform {

void InstallCloseSignals();
bool CloseRequested();
void RequestClose();       // as if the signal came (tests)
void ClearCloseRequest();

} // namespace platform
