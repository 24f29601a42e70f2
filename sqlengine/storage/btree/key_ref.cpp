/*
 * Orders page-index keys by their 4-byte little-endian signed page numbers and ignores the partial
 * flag.
 */
#include "sqlengine/storage/btree/key_ref.h"

#include "platform/byte_order.h"

namespace duz {

int TORQPageKeyRef::CompareKeys(const uint8_t* a, const uint8_t* b, bool) const {
  const int32_t x = le::GetI32(a), y = le::GetI32(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace duz
