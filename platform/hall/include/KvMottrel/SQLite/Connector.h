#pragma once
// The SQLite connector of the database layer. The connection string is the
// database file's path in UTF-8, in the hall's Windows form ("\" separators)
// or the host's; the file is opened for reading and writing and created when
// missing. A connection string is always a plain file name, never a URI.

#include <string>

namespace KvMottrel::SQLite {

class Connector {
 public:
  // The key under which sessions are made: SessionFactory::create(KEY, path).
  static const std::string KEY;
  static void registerConnector();
  static void unregisterConnector();
};

}  // namespace KvMottrel::SQLite
