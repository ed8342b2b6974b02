#pragma once
// The host's avatar provider, declared by the host and handed to the
// service (CFriendService::SetCustomFaceManagerPtr): the pictures of users
// that the friend list shows beside their names and the faces drawn into
// a chat window. The module calls only these operations. Pictures stay the
// host's, and the host keeps each one for as long as the list shows it.

#include <afxwin.h>

#include <cstdint>

class CxImage;

class ICustomFace {
 public:
  // The picture of a user, or null when the host has none.
  virtual CxImage* GetUserFace(const char* userName, uint32_t userID, uint32_t showID, uint8_t gender) = 0;
  // Draws a user's face with its top-left corner at point.
  virtual void DrawUserFace(CDC* pDC, POINT point, const char* userName, uint32_t userID, uint32_t faceID,
                            uint8_t gender) = 0;

 protected:
  virtual ~ICustomFace() = default;
};
