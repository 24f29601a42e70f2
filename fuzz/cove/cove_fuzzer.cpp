/*
 * Copies the fuzz input into a named in-memory stream, opens it as a database and, if the fixed
 * password is accepted, walks every table. Each table is opened, every record of every list is
 * read along with its BLOB data, and then the first record of list 0 is modified and deleted and a
 * record is appended. Nested catches let one bad record, write or table fail without stopping the
 * rest. The stream is unregistered whether opening succeeds or throws.
 */
#include <cstdint>
#include <vector>

#include "configstore/cove_table_io.h"
#include "platform/error.h"

using namespace duz;
using namespace duz::cove;

namespace {
// Keeps a mutated pointer from growing the in-memory store without bound.
constexpr size_t kMaxInput = 1 << 20;

// Each table has its own try block, so a table that fails to open still lets later table numbers
// be tried.
void Exercise(TCoveDBFileIO& io) {
  for (int n = 0; n < io.TableCount(); ++n) {
    try {
      TCoveTableIO t(io, n, "T");
      t.Open();
      std::vector<uint8_t> storage;
      std::vector<TOptimBlobStream> blobs;
      TFieldBuffers buffers = t.MakeBuffers(storage, blobs);
      for (int k = 0; k < t.ListCount(); ++k)
        for (const RecordRef& ref : t.List(k)) {
          try {
            t.ReadRecord(ref, buffers);
            // Reading each blob's Data right after ReadRecord loads the BLOBs of the record just
            // read.
            for (auto& b : blobs) b.Data();
          } catch (const Exception&) {
          }
        }
      // The write steps share one try block, so a failed modify or delete skips the append but
      // still reaches Close.
      try {
        if (!t.List(0).empty()) {
          RecordRef first = t.List(0).front();
          t.ReadRecord(first, buffers);
          // Every blob is replaced by 70 bytes of 'b' before ModifyRecord writes the buffers back.
          for (auto& b : blobs) b.Assign(std::vector<uint8_t>(70, 'b'));
          t.ModifyRecord(first, buffers);
          t.DeleteRecord(t.List(0).front());
        }
        // Runs even when list 0 is empty, appending whatever the buffers last held.
        t.AppendRecord(buffers);
      } catch (const Exception&) {
      }
      t.Close();
    } catch (const Exception&) {
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 1 << 20 = 1048576 bytes are skipped.
  if (size > kMaxInput) return 0;
  std::vector<uint8_t> store(data, data + size);
  std::string name = RegisterMemoryStream(&store);
  try {
    TCoveDBFileIO io;
    // One lock attempt with no wait, so a lock held in a mutated file cannot stall the run.
    io.LockRetryCount = 1;
    io.LockWaitTime = 0;
    io.Open(name, TCoveDBMediumType::mtMemory, 0, false, false);
    if (io.CheckPassword("qerix")) Exercise(io);
  } catch (const Exception&) {
  }
  // Placed after the try block so the name is released on success and on any caught Exception.
  UnregisterMemoryStream(name);
  return 0;
}
