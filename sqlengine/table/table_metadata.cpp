/*
 * Copies, writes and reads a table's metadata. Serialize writes fields, indexes, constraints and
 * then the two root pages in the same order Parse reads them back, so the two must change
 * together.
 */
#include "sqlengine/table/table_metadata.h"

namespace duz {

// Each member is copied through its own Assign; the copy constructor and assignment both come
// here.
void TORQTableMetadata::Assign(const TORQTableMetadata& o) {
  Fields.Assign(o.Fields);
  Indexes.Assign(o.Indexes);
  Constraints.Assign(o.Constraints);
  RecordPageIndexRoot = o.RecordPageIndexRoot;
  BlobPageIndexRoot = o.BlobPageIndexRoot;
}

std::string TORQTableMetadata::Serialize() const {
  TORQMemoryByteStream s;
  TORQMetaWriter w(s);
  Fields.SaveToStream(w);
  Indexes.SaveToStream(w);
  Constraints.SaveToStream(w);
  w.I32(RecordPageIndexRoot);
  w.I32(BlobPageIndexRoot);
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

TORQTableMetadata TORQTableMetadata::Parse(const std::string& content) {
  TORQMemoryByteStream s(std::vector<uint8_t>(content.begin(), content.end()));
  TORQMetaReader r(s);
  TORQTableMetadata m;
  m.Fields.LoadFromStream(r);
  m.Indexes.LoadFromStream(r);
  m.Constraints.LoadFromStream(r);
  m.RecordPageIndexRoot = r.I32(31420);
  m.BlobPageIndexRoot = r.I32(31421);
  return m;
}

}  // namespace duz
