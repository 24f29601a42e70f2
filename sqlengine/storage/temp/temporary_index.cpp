/*
 * Each temporary index keeps a B-tree in the memory page manager shared by one table's indexes. It
 * works only in session 0 and commits after each change. Build empties and refills the tree from
 * rows the caller gathers and remembers the table's change counter, which IsStale compares with
 * later values.
 */
#include "sqlengine/storage/temp/temporary_index.h"

#include "platform/system.h"
#include "platform/text.h"

namespace duz {

TORQTemporaryIndex::TORQTemporaryIndex(TORQMemoryPageManager& pages, std::vector<TORQIndexField> fields)
    : pages_(pages), index_(pages, std::move(fields), -1),
      name_("TEMPORARY_INDEX_" + os::GuidToString(os::CreateGuid())) {
  // The index is committed at once, so the empty tree survives a later rollback of session 0.
  index_.Create(kSession);
  pages_.CommitSession(kSession);
}

TORQTemporaryIndex::~TORQTemporaryIndex() {
  try {
    // Pending changes are rolled back first, then the tree is dropped and committed; exceptions
    // are swallowed so destruction never throws.
    pages_.RollbackSession(kSession);
    index_.Drop(kSession);
    pages_.CommitSession(kSession);
  } catch (...) {
  }
}

void TORQTemporaryIndex::Build(const std::vector<TORQTemporaryIndexRow>& rows, int32_t tableChangeCounter) {
  // built_ stays false if the build throws, so the next RebuildIfStale tries again.
  built_ = false;
  try {
    index_.Empty(kSession);
    for (const TORQTemporaryIndexRow& row : rows) index_.InsertKey(kSession, row.Values, row.Id);
    pages_.CommitSession(kSession);
  } catch (...) {
    // A failed build is rolled back and the error is passed on.
    pages_.RollbackSession(kSession);
    throw;
  }
  builtAt_ = tableChangeCounter;
  built_ = true;
}

bool TORQTemporaryIndex::RebuildIfStale(int32_t tableChangeCounter,
                                        const std::function<std::vector<TORQTemporaryIndexRow>()>& rows) {
  // rows is called only when a rebuild is needed, which spares the table scan.
  if (!IsStale(tableChangeCounter)) return false;
  Build(rows(), tableChangeCounter);
  return true;
}

TORQTemporaryIndex& TORQTemporaryIndexes::Add(std::vector<TORQIndexField> fields) {
  indexes_.push_back(std::make_unique<TORQTemporaryIndex>(pages_, std::move(fields)));
  return *indexes_.back();
}

TORQTemporaryIndex* TORQTemporaryIndexes::Find(const std::string& name) {
  for (auto& index : indexes_)
    if (SameText(index->Name(), name)) return index.get();
  return nullptr;
}

bool TORQTemporaryIndexes::Drop(const std::string& name) {
  for (auto it = indexes_.begin(); it != indexes_.end(); ++it)
    if (SameText((*it)->Name(), name)) {
      // Erasing destroys the index, and its destructor drops its tree.
      indexes_.erase(it);
      return true;
    }
  return false;
}

}  // namespace duz
