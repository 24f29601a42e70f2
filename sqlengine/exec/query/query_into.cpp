#include "sqlengine/exec/query/query_into.h"

#include <memory>

#include "platform/text.h"
#include "sqlengine/exec/query/query_errors.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/session/local_cursor.h"

namespace duz {
namespace {

void CreateAndFill(const TORQIntoTarget& target, const TORQAORowSet& rows, TORQLocalSession& session) {
  TORQCursorSettings cs;
  cs.TableName = target.TableName;
  cs.InMemory = session.IsMemory();
  cs.NoDefaults = true;
  TORQLocalCursor cursor(session, cs);
  for (const TORQAOResultColumn& c : rows.Columns) cursor.FieldDefs().Add(c.Name, c.Type, c.Size);
  cursor.CreateTable();
  cursor.OpenTable();
  // The rows go in as one transaction of the session unless it has one open.
  const bool own = !session.IsMemory() && !session.InTransaction();
  if (own) session.StartTransaction();
  try {
    std::vector<uint8_t> buffer = cursor.NewRecordBuffer();
    for (const TORQAORow& row : rows.Rows) {
      cursor.InitRecordBuffer(buffer.data());
      for (size_t i = 0; i < row.size(); ++i) cursor.SetFieldValue(buffer.data(), static_cast<int>(i), row[i]);
      cursor.Post(buffer.data(), nullptr, true);
    }
    cursor.FreeRecordBuffer(buffer.data());
    if (own) session.Commit(false);
  } catch (...) {
    if (own && session.InTransaction()) session.Rollback();
    throw;
  }
  cursor.CloseTable();
}

}  // namespace

void WriteIntoTarget(const TORQIntoTarget& target, const TORQAORowSet& rows, TORQLocalSession& session) {
  const bool memory = target.InMemory || SameText(target.DatabaseName, "MEMORY");
  if (!memory && !target.DatabaseName.empty()) RaiseORQ(kErrQueryShape, "Query shape is not supported yet");
  try {
    if (!memory) {
      CreateAndFill(target, rows, session);
      return;
    }
    TORQSessionSettings s;
    s.DatabaseName = "MEMORY";
    TORQLocalSession memorySession(s);
    memorySession.Connect();
    try {
      CreateAndFill(target, rows, memorySession);
    } catch (...) {
      memorySession.Disconnect();
      throw;
    }
    memorySession.Disconnect();
  } catch (const Exception& e) {
    RaiseORQFmt(kErrIntoImport, "Error importing table. Cannot copy data due to error: %s\r\n", e.what());
  }
}

}  // namespace duz
