#pragma once
// What both controls share: the engine call behind each member, the white
// background, and the HWND a host passes as a long.

#include <windows.h>

#include "av_engine.h"

namespace mavrion {

// The misc status both controls register and report: recompose on resize,
// can't link inside, inside-out, activate when visible, set client site
// first.
inline constexpr DWORD kControlMiscStatus = 131473;

// A member with a pVal: E_POINTER without one; otherwise pVal says whether
// the engine operation gave S_OK (0 also when there is no engine), and the
// member succeeds.
template <class Op>
HRESULT ReportResult(LONG* pVal, Op op) {
  if (!pVal) return E_POINTER;
  CAVEngine* engine = GetEngine();
  *pVal = engine && op(engine) == S_OK ? 1 : 0;
  return S_OK;
}

// A member without one: the engine operation's HRESULT (E_FAIL without an
// engine).
template <class Op>
HRESULT ForwardResult(Op op) {
  CAVEngine* engine = GetEngine();
  return engine ? op(engine) : E_FAIL;
}

// WM_ERASEBKGND of both controls: the client area drawn white by Rectangle,
// its outline in the DC's current pen.
void EraseWhite(HWND hwnd, HDC dc);

// The window a host names by a 32-bit value.
inline HWND WindowFromLong(LONG value) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(value)));
}

}  // namespace mavrion
