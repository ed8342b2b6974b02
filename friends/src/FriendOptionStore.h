#pragma once
// The statements of "option.data": one row of six option bytes.

#include <string>

#include "Palnest/FriendOptionManager.h"

class CFriendOptionStore {
 public:
  explicit CFriendOptionStore(FriendOptionRecord* options);
  // False after a database error, which it has shown in a box.
  bool SelectOptions(std::string path);
  bool UpdateOptions(std::string path);

 private:
  FriendOptionRecord* m_pOptions;
};
