/*
 * Helpers for the friend windows, each giving null when what it needs is missing.
 */
#include "FriendWindowParts.h"

#include "Dressel/SkinControls.h"
#include "Dressel/SkinImageManager.h"
#include "Pictavo/ximage.h"

namespace friends {

namespace {

const char kScrollSkin[] = "data\\Common\\srcollbar\\scroll.bmp";

}  // namespace

IMessageProxy* AttachMessageProxy(CComponentLoader<IMessageProxy>& loader, CSkinRichEdit& view, bool live) {
  // A failed component load returns null before any proxy call is made.
  if (!loader.CreateComponent()) return nullptr;
  IMessageProxy* proxy = loader.GetComponent();
  if (!proxy->Attach(&view)) return nullptr;
  proxy->SetAutoScroll(live ? 1 : 0);
  proxy->SetTrimOldLines(live ? 1 : 0);
  return proxy;
}

void SetWindowIcons(CWnd& window, UINT icon) {
  CWinApp* app = AfxGetApp();
  // Without an application object, both icons are set to null.
  HICON handle = app != nullptr ? app->LoadIcon(icon) : nullptr;
  window.SetIcon(handle, TRUE);
  window.SetIcon(handle, FALSE);
}

HBITMAP MakeScrollBarBitmap() {
  CxImage* image = CSkinImageManager::getSingleton().GetImage(kScrollSkin);
  return image != nullptr ? image->MakeBitmap() : nullptr;
}

}  // namespace friends
