#include "server/ZumServer_Mod_Interface.h"

// PLACEHOLDER: the mod library is never loaded until its interface is built.
bool TryToLoadZumMod() { return false; }

// PLACEHOLDER: nothing is ever loaded, so nothing to unload.
void FreeZumMod() {}
