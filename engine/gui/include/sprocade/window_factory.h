#pragma once
// Window factories: one per window type name, registered in the
// process-wide WindowFactoryManager, through which the window manager
// creates and deletes windows.
//
// Ownership: the factory manager's map owns nothing. The factories the UI
// system creates are listed in WindowFactoryManager's owned list; the toolkit
// deletes them when they are removed and when the UI system ends. A factory
// a game registers stays the game's.
//
// User-interface thread only; nothing is locked.

#include <map>
#include <new>
#include <string>
#include <vector>

#include "sprocade/const_base_iterator.h"
#include "sprocade/export.h"
#include "sprocade/singleton.h"

namespace KVSprocade {

class Window;

class SPROCADE_API WindowFactory {
 public:
  WindowFactory(const WindowFactory&) = default;
  WindowFactory& operator=(const WindowFactory&) = default;
  virtual ~WindowFactory();

  // A new window of this factory's type with that name, or null.
  virtual Window* createWindow(const std::string& name) = 0;
  // Deletes a window this factory made; nothing for null.
  virtual void destroyWindow(Window* window) = 0;

  const std::string& getTypeName() const { return typeName_; }

 protected:
  explicit WindowFactory(const std::string& typeName);

  std::string typeName_;
};

// The factory of a window class T constructed from (type name, name).
template <typename T>
class TplWindowFactory : public WindowFactory {
 public:
  explicit TplWindowFactory(const std::string& typeName = T::WidgetTypeName) : WindowFactory(typeName) {}
  Window* createWindow(const std::string& name) override { return new (std::nothrow) T(typeName_, name); }
  void destroyWindow(Window* window) override { delete window; }
};

class SPROCADE_API WindowFactoryManager : public Singleton<WindowFactoryManager> {
 public:
  typedef std::map<std::string, WindowFactory*> FactoryMap;
  typedef ConstBaseIterator<FactoryMap> FactoryIterator;

  // Registers the instance, then takes every owned factory whose type name
  // is not present yet (the first of a name wins).
  WindowFactoryManager();
  // Empties the map without deleting any factory.
  ~WindowFactoryManager() override;

  // Nothing for null or when the type name is present (the refused factory
  // is not deleted).
  void addFactory(WindowFactory* factory);
  // Unregisters; a factory of the owned list is also deleted and unlisted.
  void removeFactory(const std::string& typeName);
  void removeFactory(WindowFactory* factory);
  void removeAllFactories();

  WindowFactory* getFactory(const std::string& typeName) const;
  bool isFactoryPresent(const std::string& typeName) const;
  FactoryIterator GetIterator() const;

  static WindowFactoryManager& getSingleton();
  static WindowFactoryManager* getSingletonPtr();

  // The factories the UI system created, in order of creation.
  static std::vector<WindowFactory*>& OwnedFactories();
  // Lists a factory as owned and hands it to the manager, when one exists.
  static void AddOwnedFactory(WindowFactory* factory);
  // Deletes every owned factory, unregistering it from the manager first.
  static void DeleteOwnedFactories();

 private:
  FactoryMap factories_;
};

}  // namespace KVSprocade
