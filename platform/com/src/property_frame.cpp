// Property frames, answered by the test control's responder.

#include <mutex>

#include "internal.h"
#include "olectl.h"
#include "standin/com.h"

namespace {

// One process-wide record; lock guards the responder and the call list.
struct Frames {
  std::mutex lock;
  std::function<HRESULT(const standin::com::PropertyFrameCall&)> responder;
  std::vector<standin::com::PropertyFrameCall> calls;
};

Frames& State() {
  // Never deleted, so it outlives all callers.
  static auto* frames = new Frames();
  return *frames;
}

}  // namespace

extern "C" HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG object_count,
                                          IUnknown** objects, ULONG page_count, LPCLSID pages, LCID, DWORD, LPVOID) {
  // A nonzero count with a null array is rejected; zero counts may pass null and record empty
  // lists.
  if ((object_count && !objects) || (page_count && !pages)) return E_INVALIDARG;
  standin::com::PropertyFrameCall call;
  call.owner = owner;
  call.x = x;
  call.y = y;
  call.caption = caption ? caption : L"";
  call.objects.assign(objects, objects + object_count);
  call.pages.assign(pages, pages + page_count);
  std::function<HRESULT(const standin::com::PropertyFrameCall&)> responder;
  {
    Frames& f = State();
    std::lock_guard<std::mutex> g(f.lock);
    // The responder is copied under the lock, so a concurrent SetPropertyFrameResponder or Reset
    // cannot change it during the call.
    responder = f.responder;
  }
  // The frame is modal: the responder runs on the caller's thread, with no
  // lock held, and may call the objects.
  HRESULT result = responder ? responder(call) : S_OK;
  // The object pointers are dropped before the call is recorded. The call is recorded after the
  // responder returns, so frames the responder opens itself appear before it.
  call.objects.clear();
  Frames& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  f.calls.push_back(std::move(call));
  return result;
}

namespace com_internal {

void ResetPropertyFrames() {
  Frames& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  f.responder = nullptr;
  f.calls.clear();
}

}  // namespace com_internal

namespace standin::com {

void SetPropertyFrameResponder(std::function<HRESULT(const PropertyFrameCall&)> responder) {
  Frames& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  f.responder = std::move(responder);
}

std::vector<PropertyFrameCall> PropertyFrameCalls() {
  Frames& f = State();
  std::lock_guard<std::mutex> g(f.lock);
  return f.calls;
}

}  // namespace standin::com
