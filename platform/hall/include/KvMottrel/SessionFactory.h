#pragma once
// The session factory makes sessions through connectors registered under a
// key ("sqlite" for the SQLite connector).

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "KvMottrel/Session.h"

namespace KvMottrel {

class Connector {
 public:
  virtual ~Connector();
  virtual const std::string& name() const = 0;
  // Opens a session; failures are DataExceptions.
  virtual std::shared_ptr<SessionImpl> createSession(const std::string& connectionString) = 0;
};

class SessionFactory {
 public:
  static SessionFactory& instance();

  // Registers a connector under its name; a second registration of the same
  // name keeps the first connector and counts the registration.
  void add(std::unique_ptr<Connector> connector);
  // Undoes one registration; the connector goes with the last one.
  void remove(const std::string& key);
  bool has(const std::string& key) const;

  // A session on `connectionString` through the connector `key`. An
  // unregistered key is a DataException.
  Session create(const std::string& key, const std::string& connectionString);

 private:
  SessionFactory() = default;
  struct Entry {
    std::shared_ptr<Connector> connector;
    int registrations = 0;
  };
  mutable std::mutex m_lock;
  std::map<std::string, Entry> m_connectors;
};

}  // namespace KvMottrel
