// Key descriptions of a B-tree: key size, leaf value size and the order of
// keys (and of leaf values, for trees that allow equal keys).
#pragma once

#include <cstddef>
#include <cstdint>

namespace duz {

class TORQBTreeKeyRef {
 public:
  virtual ~TORQBTreeKeyRef() = default;
  virtual uint16_t KeySize() const = 0;
  virtual size_t LeafValueSize() const = 0;
  // <0, 0, >0. With partial, string parts of a compare only as many
  // characters as b's have.
  virtual int CompareKeys(const uint8_t* a, const uint8_t* b, bool partial = false) const = 0;
  // Orders entries whose keys are equal (record ids); 0 for unique-key trees.
  virtual int CompareValues(const uint8_t* a, const uint8_t* b) const = 0;
  // True when keys are 4-byte little-endian signed numbers in plain order, so
  // searches may compare them directly.
  virtual bool SignedInt32Keys() const { return false; }
};

// Keys of the page indexes: a page number (i32, signed order); the leaf value
// is a 16-bit counter.
class TORQPageKeyRef : public TORQBTreeKeyRef {
 public:
  uint16_t KeySize() const override { return 4; }
  size_t LeafValueSize() const override { return 2; }
  int CompareKeys(const uint8_t* a, const uint8_t* b, bool partial = false) const override;
  int CompareValues(const uint8_t*, const uint8_t*) const override { return 0; }
  bool SignedInt32Keys() const override { return true; }
};

}  // namespace duz
