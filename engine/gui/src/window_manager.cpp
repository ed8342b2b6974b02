// The window manager: creation, names, destruction and the dead pool.

#include "sprocade/window_manager.h"

#include <utility>

#include "sprocade/ui_system.h"
#include "sprocade/window.h"
#include "sprocade/window_factory.h"

namespace KVSprocade {

WindowManager::WindowManager() = default;

WindowManager::~WindowManager() {
  // Destroyed windows only go to the dead pool, so the pool must be cleaned afterwards to free
  // them.
  DestroyAllWindows();
  CleanDeadPool();
  ms_Singleton = nullptr;
}

// Returns null when the manager is locked, the name is taken, no factory matches the type, or the
// factory returns null.
Window* WindowManager::createWindow(const std::string& type, const std::string& name) {
  if (IsLocked()) return nullptr;
  // An empty name gets a generated one. The counter advances even when creation then fails.
  const std::string final_name = name.empty() ? generateUniqueWindowName() : name;
  if (IsWindowPresent(final_name)) return nullptr;
  WindowFactoryManager* factories = WindowFactoryManager::getSingletonPtr();
  WindowFactory* factory = factories ? factories->getFactory(type) : nullptr;
  if (!factory) return nullptr;
  Window* window = factory->createWindow(final_name);
  if (!window) return nullptr;
  // The window is filed under final_name, not under what the window reports as its name.
  windows_[final_name] = window;
  FireWindowEvent(EventWindowCreated, window);
  return window;
}

void WindowManager::destroyWindow(const std::string& name) {
  auto it = windows_.find(name);
  if (it == windows_.end()) return;
  Window* window = it->second;
  // The entry is erased before destroy and the events, so lookups made from those calls no longer
  // find this window.
  windows_.erase(it);
  window->destroy();
  window->DetachFromTree();
  // The window is pooled, not deleted, so the pointer stays usable by the notification and event
  // below until CleanDeadPool.
  dead_pool_.push_back(window);
  if (UISystem* ui = UISystem::getSingletonPtr()) ui->NotifyWindowDestroyed(window);
  FireWindowEvent(EventWindowDestroyed, window);
}

void WindowManager::destroyWindow(Window* window) {
  // A window is ignored unless the entry under its name is this very object.
  if (window && GetWindow(window->GetName()) == window) destroyWindow(window->GetName());
}

void WindowManager::destroyWindow(int) {}

void WindowManager::DestroyAllWindows() {
  while (!windows_.empty()) destroyWindow(std::string(windows_.begin()->first));
}

void WindowManager::CleanDeadPool() {
  std::vector<Window*> dead;
  // Windows pooled during this cleanup wait for the next call. The newest are freed first, by
  // their type's factory when one is registered, and otherwise with delete.
  dead.swap(dead_pool_);
  WindowFactoryManager* factories = WindowFactoryManager::getSingletonPtr();
  for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
    WindowFactory* factory = factories ? factories->getFactory((*it)->GetType()) : nullptr;
    if (factory)
      factory->destroyWindow(*it);
    else
      delete *it;
  }
}

Window* WindowManager::GetWindow(const std::string& name) const {
  auto it = windows_.find(name);
  return it == windows_.end() ? nullptr : it->second;
}

Window* WindowManager::GetWindow(int id) const {
  // This is a linear search. It returns the first window in map order that has an ID equal to id.
  for (const auto& entry : windows_) {
    if (entry.second->HasID() && entry.second->GetID() == id) return entry.second;
  }
  return nullptr;
}

bool WindowManager::IsWindowPresent(const std::string& name) const { return windows_.count(name) != 0; }

void WindowManager::RenameWindow(Window* window, const std::string& newName) {
  // Does nothing for an unregistered window or a name already in use.
  if (!window || GetWindow(window->GetName()) != window || IsWindowPresent(newName)) return;
  windows_.erase(window->GetName());
  try {
    window->Rename(newName);
  } catch (...) {
    // If Rename throws, the entry is restored under whatever name the window now reports, and the
    // exception is rethrown.
    windows_[window->GetName()] = window;
    throw;
  }
  // The window is re-keyed by its reported name, which need not equal newName.
  windows_[window->GetName()] = window;
}

void WindowManager::RenameWindow(const std::string& oldName, const std::string& newName) {
  RenameWindow(GetWindow(oldName), newName);
}

WindowManager::WindowIterator WindowManager::GetIterator() const {
  return WindowIterator(windows_.begin(), windows_.end());
}

WindowManager& WindowManager::getSingleton() { return Singleton<WindowManager>::getSingleton(); }
WindowManager* WindowManager::getSingletonPtr() { return Singleton<WindowManager>::getSingletonPtr(); }

std::string WindowManager::generateUniqueWindowName() {
  // The counter only grows, so each call yields a new suffix.
  return GeneratedWindowNameBase + std::to_string(next_uid_++);
}

void WindowManager::FireWindowEvent(const std::string& name, Window* window) {
  WindowEventArgs e(window);
  fireEvent(name, e, EventNamespace);
}

}  // namespace KVSprocade
