#pragma once
// The optional mod library "ZumServer_Mod.dll" from the working folder.

// Loads the library (unloading one already loaded); true when it is in use.
bool TryToLoadZumMod();
// Unloads the library when one is loaded.
void FreeZumMod();
