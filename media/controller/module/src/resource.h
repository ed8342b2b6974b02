#pragma once
// The ids of Mavrion's resources.

#define IDS_PROJNAME 100
#define IDB_AVMANAGER 101
#define IDR_AVMANAGER 102
#define IDD_AVMANAGER 103
#define IDB_REMOTEVIDEO 107
#define IDR_REMOTEVIDEO 108
#define IDD_REMOTEVIDEO 109

#include <windows.h>

// Registers the module's dialog templates (what its resource script holds)
// with the module, and takes them back.
void RegisterMavrionResources(HINSTANCE module);
void UnregisterMavrionResources(HINSTANCE module);
