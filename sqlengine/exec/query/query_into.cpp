/*
 * Writes a query's rows into a newly created table. WriteIntoTarget picks either the query's
 * session or a fresh one on another database file, CreateAndFill defines the columns and creates
 * the table, and Fill posts every row, with the table deleted again if the copy fails.
 */
#include "sqlengine/exec/query/query_into.h"

#include <memory>

#include "platform/text.h"
#include "sqlengine/exec/query/ao_table.h"
#include "sqlengine/exec/query/query_errors.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

bool InMemoryTarget(const TORQIntoTarget& target) {
  // The MEMORY database name matches in any letter case.
  return target.InMemory || SameText(target.DatabaseName, "MEMORY");
}

TORQCursorSettings TargetSettings(const TORQIntoTarget& target, TORQLocalSession& session) {
  TORQCursorSettings cs;
  cs.TableName = target.TableName;
  // A memory session forces an in-memory target.
  cs.InMemory = session.IsMemory() || InMemoryTarget(target);
  cs.NoDefaults = true;
  return cs;
}

void Fill(TORQLocalCursor& cursor, const TORQAORowSet& rows, TORQLocalSession& session) {
  // The rows go in as one transaction of the session unless it has one open.
  const bool own = !cursor.Settings().InMemory && !session.IsMemory() && !session.InTransaction();
  if (own) session.StartTransaction();
  try {
    std::vector<uint8_t> buffer = cursor.NewRecordBuffer();
    for (const TORQAORow& row : rows.Rows) {
      // The buffer is reset before each row, so no value of the previous row carries over.
      cursor.InitRecordBuffer(buffer.data());
      for (size_t i = 0; i < row.size(); ++i) cursor.SetFieldValue(buffer.data(), static_cast<int>(i), row[i]);
      cursor.Post(buffer.data(), nullptr, true);
    }
    cursor.FreeRecordBuffer(buffer.data());
    if (own) session.Commit(false);
  } catch (...) {
    // Rollback runs only if the transaction is still open.
    if (own && session.InTransaction()) session.Rollback();
    throw;
  }
}

void CreateAndFill(const TORQIntoTarget& target, const TORQAORowSet& rows, TORQLocalSession& session) {
  TORQLocalCursor cursor(session, TargetSettings(target, session));
  for (const TORQAOResultColumn& c : rows.Columns) cursor.FieldDefs().Add(c.Name, c.Type, c.Size);
  cursor.CreateTable();
  // A copy that fails leaves no table behind.
  try {
    cursor.OpenTable();
    Fill(cursor, rows, session);
    cursor.CloseTable();
  } catch (...) {
    // Cleanup errors are swallowed so that the original failure is the one rethrown.
    try {
      cursor.CloseTable();
      cursor.DeleteTable();
    } catch (...) {
    }
    throw;
  }
}

}  // namespace

void WriteIntoTarget(const TORQIntoTarget& target, const TORQAORowSet& rows, TORQLocalSession& session) {
  try {
    if (InMemoryTarget(target) || target.DatabaseName.empty()) {
      CreateAndFill(target, rows, session);
      return;
    }
    TORQNamedTable file;
    file.DatabaseName = target.DatabaseName;
    // The other file's session lives only for this call.
    TORQLocalSession external(ExternalDatabaseSettings(file));
    external.Connect();
    CreateAndFill(target, rows, external);
  } catch (const Exception& e) {
    RaiseORQFmt(kErrIntoImport, "Error importing table. Cannot copy data due to error: %s\r\n", e.what());
  }
}

std::unique_ptr<TORQLocalCursor> OpenIntoTarget(const TORQIntoTarget& target, TORQLocalSession& session) {
  // A target in another database file has no session here to open it through.
  if (!InMemoryTarget(target) && !target.DatabaseName.empty()) return nullptr;
  auto cursor = std::make_unique<TORQLocalCursor>(session, TargetSettings(target, session));
  cursor->OpenTable();
  return cursor;
}

}  // namespace duz
