/*
 * Constant GUIDs for DirectShow media types and subtypes, the video-info format type, pin
 * categories, FindInterface's two search-direction markers and the classes the capture code
 * creates. Each is built at compile time by MakeGuid from its text form, so it compares with ==
 * against GUIDs carried in media types and calls.
 */
#pragma once
// DirectShow identifiers: media types and subtypes, format types, pin
// categories, and the classes the capture code creates.

#include <guiddef.h>

// Major types.
inline constexpr GUID MEDIATYPE_Video = MakeGuid("73646976-0000-0010-8000-00AA00389B71");
// TypeMatches in the capture builder accepts only a null type or MEDIATYPE_Video, so asking
// FindPin or FindInterface for this major type finds no pin.
inline constexpr GUID MEDIATYPE_Interleaved = MakeGuid("73766169-0000-0010-8000-00AA00389B71");

// Subtypes: uncompressed RGB, and YUV forms named by their FOURCC.
inline constexpr GUID MEDIASUBTYPE_RGB565 = MakeGuid("E436EB7B-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB555 = MakeGuid("E436EB7C-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("E436EB7D-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB32 = MakeGuid("E436EB7E-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_YUY2 = MakeGuid("32595559-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_UYVY = MakeGuid("59565955-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_I420 = MakeGuid("30323449-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_IYUV = MakeGuid("56555949-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_YV12 = MakeGuid("32315659-0000-0010-8000-00AA00389B71");

// Format types.
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("05589F80-C356-11CE-BF01-00AA0055595A");

// Pin categories.
inline constexpr GUID PIN_CATEGORY_CAPTURE = MakeGuid("FB6C4281-0353-11D1-905F-0000C0CC16BA");
// The capture filter adds a pin of this category only when its camera script sets preview_pin, so
// without it a search by this category fails.
inline constexpr GUID PIN_CATEGORY_PREVIEW = MakeGuid("FB6C4282-0353-11D1-905F-0000C0CC16BA");
// Added only when the script sets video_port_pin.
inline constexpr GUID PIN_CATEGORY_VIDEOPORT = MakeGuid("FB6C4285-0353-11D1-905F-0000C0CC16BA");
// FindInterface: search only upstream / only downstream of the filter.
inline constexpr GUID LOOK_UPSTREAM_ONLY = MakeGuid("AC798BE0-98E3-11D1-B3F1-00AA003761C5");
// FindInterface checks for these two markers before treating the category as a pin category, so
// they never reach FindPin.
inline constexpr GUID LOOK_DOWNSTREAM_ONLY = MakeGuid("AC798BE1-98E3-11D1-B3F1-00AA003761C5");

// Classes.
inline constexpr CLSID CLSID_FilterGraph = MakeGuid("E436EBB3-524F-11CE-9F53-0020AF0BA770");
inline constexpr CLSID CLSID_CaptureGraphBuilder2 = MakeGuid("BF87B6E1-8C27-11D0-B3F0-00AA003761C5");
inline constexpr CLSID CLSID_SystemDeviceEnum = MakeGuid("62BE5D10-60EB-11D0-BD3B-00A0C911CE86");
// Also passed as the class ID of the capture filter in its constructor.
inline constexpr CLSID CLSID_VideoInputDeviceCategory = MakeGuid("860BB310-5D01-11D0-BD3B-00A0C911CE86");
inline constexpr CLSID CLSID_VideoRenderer = MakeGuid("70E102B0-5556-11CE-97C0-00AA0055595A");
inline constexpr CLSID CLSID_Colour = MakeGuid("1643E180-90F5-11CE-97D5-00AA0055595A");
