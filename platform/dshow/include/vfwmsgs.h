/*
 * DirectShow HRESULT codes as typed constants; those with the top bit set count as failures to
 * FAILED, while VFW_S_NOPREVIEWPIN has it clear and counts as success.
 */
#pragma once
// DirectShow results.

#include <windows.h>

// Returned by the capture filter's SetFormat when the camera does not take the requested format.
#define VFW_E_INVALIDMEDIATYPE static_cast<HRESULT>(0x80040200u)
#define VFW_E_ALREADY_CONNECTED static_cast<HRESULT>(0x80040204u)
#define VFW_E_NO_ACCEPTABLE_TYPES static_cast<HRESULT>(0x80040207u)
#define VFW_E_NOT_CONNECTED static_cast<HRESULT>(0x80040209u)
#define VFW_E_NOT_FOUND static_cast<HRESULT>(0x80040216u)
#define VFW_E_CANNOT_CONNECT static_cast<HRESULT>(0x80040217u)
#define VFW_E_CANNOT_RENDER static_cast<HRESULT>(0x80040218u)
#define VFW_E_NOT_STOPPED static_cast<HRESULT>(0x80040224u)
#define VFW_E_WRONG_STATE static_cast<HRESULT>(0x80040227u)
#define VFW_E_TYPE_NOT_ACCEPTED static_cast<HRESULT>(0x8004022Au)
#define VFW_E_NO_INTERFACE static_cast<HRESULT>(0x80040256u)
#define VFW_S_NOPREVIEWPIN static_cast<HRESULT>(0x0004027Eu)
