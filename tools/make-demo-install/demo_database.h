// A database file of the demo, written through the SQL engine's components:
// created with the installation's settings, its tables made by an SQL script
// and filled through a table component, one transaction per table.
#pragma once

#include <string>

#include "demo_rows.h"
#include "sqlengine/api/orq_database.h"

namespace duz::demo {

class DemoDatabase {
 public:
  // A new file (an existing one is replaced): the password with cipher 1,
  // page size 4096, 8 pages per extent, 500 connections.
  DemoDatabase(const std::string& path, const std::string& password);
  ~DemoDatabase();
  DemoDatabase(const DemoDatabase&) = delete;
  DemoDatabase& operator=(const DemoDatabase&) = delete;

  void Execute(const std::string& sql);
  void Load(const TableRows& rows);

 private:
  TORQDatabase db_;
};

}  // namespace duz::demo
