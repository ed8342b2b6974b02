// Kestrup, the game hall's updater.

#include "updater_app.h"

UpdaterApp theApp;

AFX_IMPLEMENT_MAIN()
