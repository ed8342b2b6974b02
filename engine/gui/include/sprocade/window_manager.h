#pragma once
// WindowManager: creates windows through the factories by type name, files
// them under unique names, finds, renames and destroys them. A destroyed
// window is unfiled and taken out of the tree at once, then waits in the
// dead pool until the UI system's next Render ends, so that it stays valid
// for whatever still holds it during the frame.
//
// Ownership: every filed window and every window in the dead pool; they are
// deleted through the factory of their type (or their virtual destructor
// when that factory is gone).
//
// User-interface thread only; nothing is locked (Lock is a creation
// barrier, not a thread lock).

#include <map>
#include <string>
#include <vector>

#include "sprocade/const_base_iterator.h"
#include "sprocade/event_set.h"
#include "sprocade/export.h"
#include "sprocade/singleton.h"

namespace KVSprocade {

class Window;

class SPROCADE_API WindowManager : public Singleton<WindowManager>, public EventSet {
 public:
  static const std::string EventNamespace;
  static const std::string EventWindowCreated;
  static const std::string EventWindowDestroyed;
  static const std::string GeneratedWindowNameBase;

  typedef std::map<std::string, Window*> WindowMap;
  typedef ConstBaseIterator<WindowMap> WindowIterator;

  WindowManager();
  // Destroys every window and empties the dead pool.
  ~WindowManager() override;

  // Null while locked, when the name is filed, when no factory has the type
  // or when the factory makes none; only a filed window fires
  // "WindowCreated". An empty name gets "__gui_uid_" and a running number.
  Window* createWindow(const std::string& type, const std::string& name = "");

  // Unfiles the window, calls its destroy, takes it out of the tree, parks
  // it in the dead pool, tells the UI system and fires "WindowDestroyed".
  void destroyWindow(const std::string& name);
  // Only the window filed under its name.
  void destroyWindow(Window* window);
  void destroyWindow(int);
  // In name order.
  void DestroyAllWindows();
  // Deletes the dead windows, the last destroyed first.
  void CleanDeadPool();
  bool IsDeadPoolEmpty() const { return dead_pool_.empty(); }

  Window* GetWindow(const std::string& name) const;
  // The first window in name order whose ID was set to id.
  Window* GetWindow(int id) const;
  bool IsWindowPresent(const std::string& name) const;

  // Nothing for null, for a window that is not the one filed under its
  // name, or when newName is filed.
  void RenameWindow(Window* window, const std::string& newName);
  void RenameWindow(const std::string& oldName, const std::string& newName);

  // Nesting creation barrier.
  void Lock() { ++lock_count_; }
  void UnLock() {
    if (lock_count_ > 0) --lock_count_;
  }
  bool IsLocked() const { return lock_count_ != 0; }

  WindowIterator GetIterator() const;

  static WindowManager& getSingleton();
  static WindowManager* getSingletonPtr();

 private:
  std::string generateUniqueWindowName();
  void FireWindowEvent(const std::string& name, Window* window);

  WindowMap windows_;
  std::vector<Window*> dead_pool_;  // in order of destruction
  int lock_count_ = 0;
  int next_uid_ = 0;
};

}  // namespace KVSprocade
