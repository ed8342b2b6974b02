#pragma once
// Steps the chat window and the history viewer share: their message proxy
// made and attached to their view, their icon, the skinned scroll bars'
// bitmap.

#include <afxwin.h>

#include "Palnest/ComponentLoader.h"
#include "Tessmark/MessageProxy.h"

class CSkinRichEdit;

namespace friends {

// Makes the proxy and attaches it to the view; with `live` (the chat
// window) it follows the view's end and trims old lines, else (the viewer)
// neither. Null when the proxy cannot be made or attached.
IMessageProxy* AttachMessageProxy(CComponentLoader<IMessageProxy>& loader, CSkinRichEdit& view, bool live);
// The icon resource as the window's big and small icon.
void SetWindowIcons(CWnd& window, UINT icon);
// A new bitmap of the scroll-bar skin "data\Common\srcollbar\scroll.bmp",
// or null when the image manager does not have it. The caller deletes it.
HBITMAP MakeScrollBarBitmap();

}  // namespace friends
