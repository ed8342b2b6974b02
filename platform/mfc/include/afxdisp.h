#pragma once
// The framework's automation support: only the switch that lets dialogs
// contain ActiveX controls, which changes nothing here.

#include "afxwin.h"

void AFXAPI AfxEnableControlContainer();
