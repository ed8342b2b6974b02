#pragma once
// The host's avatar provider, as the friend windows use it. The host
// implements it and hands it to CFriendService::SetCustomFaceManagerPtr;
// it may be absent. Its operations are reached by slot: slots 0 to 5 are
// the host's own and unused here.

#include <afxwin.h>

class CxImage;

class ICustomFace {
 public:
  virtual void HostOperation0() = 0;
  virtual void HostOperation1() = 0;
  virtual void HostOperation2() = 0;
  virtual void HostOperation3() = 0;
  virtual void HostOperation4() = 0;
  virtual void HostOperation5() = 0;
  // 6: the picture shown for a user in the friend list; null for none. The
  // provider keeps it.
  virtual CxImage* GetFaceImage(const char* userName, DWORD userID, DWORD showID, BYTE gender) = 0;
  // 7: draws a user's face with its top-left corner at (x, y).
  virtual void DrawFace(CDC* pDC, int x, int y, const char* userName, DWORD userID, DWORD faceID, BYTE gender) = 0;

 protected:
  ~ICustomFace() = default;
};
