#pragma once
// Addresses of the hall's web pages.

#include <string>

class CUrlFactory {
 public:
  static CUrlFactory& getSingleton();
  static CUrlFactory* getSingletonPtr();
  // The page with a user's details.
  std::string MakeDetailUserInfoUrl(unsigned long userID) const;

 private:
  CUrlFactory() = default;
};
