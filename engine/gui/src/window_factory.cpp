// Window factories and the factory manager.

#include "sprocade/window_factory.h"

#include <algorithm>

#include "sprocade/window.h"

namespace KVSprocade {

// The type name is the key under which the manager files this factory.
WindowFactory::WindowFactory(const std::string& typeName) : typeName_(typeName) {}

WindowFactory::~WindowFactory() = default;

// ---- WindowFactoryManager ---------------------------------------------------------------------

WindowFactoryManager::WindowFactoryManager() {
  // This adopts factories registered through AddOwnedFactory before the manager existed. Null
  // entries are skipped, and the first factory with a given name wins.
  for (WindowFactory* factory : OwnedFactories()) {
    if (factory && !isFactoryPresent(factory->getTypeName())) factories_[factory->getTypeName()] = factory;
  }
}

WindowFactoryManager::~WindowFactoryManager() {
  // Only the map is dropped. Owned factories stay in the static list until DeleteOwnedFactories
  // deletes them.
  factories_.clear();
  ms_Singleton = nullptr;
}

void WindowFactoryManager::addFactory(WindowFactory* factory) {
  // A duplicate name is ignored and the existing factory kept. Registering does not take
  // ownership.
  if (!factory || isFactoryPresent(factory->getTypeName())) return;
  factories_[factory->getTypeName()] = factory;
}

void WindowFactoryManager::removeFactory(const std::string& typeName) {
  auto it = factories_.find(typeName);
  if (it == factories_.end()) return;
  WindowFactory* factory = it->second;
  factories_.erase(it);
  // Only factories in the owned list are deleted. Others are just unregistered and remain the
  // caller's.
  std::vector<WindowFactory*>& owned = OwnedFactories();
  auto listed = std::find(owned.begin(), owned.end(), factory);
  if (listed != owned.end()) {
    owned.erase(listed);
    delete factory;
  }
}

void WindowFactoryManager::removeFactory(WindowFactory* factory) {
  if (factory) removeFactory(factory->getTypeName());
}

// Each removeFactory erases the map entry, so the loop takes the first entry until none is left.
void WindowFactoryManager::removeAllFactories() {
  while (!factories_.empty()) removeFactory(factories_.begin()->first);
}

WindowFactory* WindowFactoryManager::getFactory(const std::string& typeName) const {
  auto it = factories_.find(typeName);
  return it == factories_.end() ? nullptr : it->second;
}

bool WindowFactoryManager::isFactoryPresent(const std::string& typeName) const {
  return factories_.count(typeName) != 0;
}

WindowFactoryManager::FactoryIterator WindowFactoryManager::GetIterator() const {
  return FactoryIterator(factories_.begin(), factories_.end());
}

WindowFactoryManager& WindowFactoryManager::getSingleton() { return Singleton<WindowFactoryManager>::getSingleton(); }
WindowFactoryManager* WindowFactoryManager::getSingletonPtr() {
  return Singleton<WindowFactoryManager>::getSingletonPtr();
}

std::vector<WindowFactory*>& WindowFactoryManager::OwnedFactories() {
  // A function-local static, so the list exists before any manager and outlives it.
  static std::vector<WindowFactory*> owned;
  return owned;
}

void WindowFactoryManager::AddOwnedFactory(WindowFactory* factory) {
  // The factory is registered with a live manager if there is one. It is always recorded as owned,
  // so a later manager's constructor can pick it up.
  if (WindowFactoryManager* manager = getSingletonPtr()) manager->addFactory(factory);
  OwnedFactories().push_back(factory);
}

void WindowFactoryManager::DeleteOwnedFactories() {
  std::vector<WindowFactory*> owned;
  // Swapping empties the static list before any delete. A manager entry is erased only when it
  // holds this very object, so a different factory under the same name stays registered.
  owned.swap(OwnedFactories());
  WindowFactoryManager* manager = getSingletonPtr();
  for (WindowFactory* factory : owned) {
    if (manager && manager->getFactory(factory->getTypeName()) == factory)
      manager->factories_.erase(factory->getTypeName());
    delete factory;
  }
}

}  // namespace KVSprocade
