// Named metadata objects (fields, indexes, constraints) and their ordered
// collections: lookup by name (ignoring case), by object id or by position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "sqlengine/table/meta_stream.h"
#include "sqlengine/orq_raise.h"

namespace duz {

// Base of every named metadata object; ObjectId stays -1 until it is set, so IndexOfId(-1) finds
// the first object still without an id.
class TORQMetaObjectDef {
 public:
  virtual ~TORQMetaObjectDef() = default;
  std::string Name;       // at most 255 characters
  int32_t ObjectId = -1;
};

// Owns its items through unique_ptr, so references returned by Item or Add stay valid while other
// items are inserted, moved or deleted, until their own item is deleted or the list is cleared.
template <typename Def>
class TORQMetaObjectDefs {
 public:
  virtual ~TORQMetaObjectDefs() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  Def& Item(int i) {
    // Bad positions raise engine error 31351 with the position in the text.
    if (i < 0 || i >= Count()) RaiseORQFmt(31351, "List index out of bounds (%d)", i);
    return *items_[static_cast<size_t>(i)];
  }
  // The const overload goes through the non-const one so the bounds check exists once.
  const Def& Item(int i) const { return const_cast<TORQMetaObjectDefs*>(this)->Item(i); }
  Def& operator[](int i) { return Item(i); }
  const Def& operator[](int i) const { return Item(i); }

  Def& Add(std::unique_ptr<Def> def) {
    items_.push_back(std::move(def));
    return *items_.back();
  }
  // at must lie in 0..Count(); Count() appends.
  void Insert(int at, std::unique_ptr<Def> def) { items_.insert(items_.begin() + at, std::move(def)); }
  void Delete(int i) {
    // Called only for its bounds check, so a bad position raises before erase.
    Item(i);
    items_.erase(items_.begin() + i);
  }
  // to counts positions after the item is taken out: Move(0, 2) on [A, B, C] gives [B, C, A].
  void Move(int from, int to) {
    auto d = std::move(items_[static_cast<size_t>(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(d));
  }
  void Clear() { items_.clear(); }

  // -1 when absent.
  int IndexOf(const std::string& name) const {
    // Linear, case-insensitive search; with duplicate names the first wins.
    for (int i = 0; i < Count(); ++i)
      if (SameText(items_[static_cast<size_t>(i)]->Name, name)) return i;
    return -1;
  }
  int IndexOfId(int32_t id) const {
    for (int i = 0; i < Count(); ++i)
      if (items_[static_cast<size_t>(i)]->ObjectId == id) return i;
    return -1;
  }
  // Runs the search twice; nullptr when absent.
  Def* Find(const std::string& name) { return IndexOf(name) < 0 ? nullptr : &Item(IndexOf(name)); }
  Def* FindById(int32_t id) { return IndexOfId(id) < 0 ? nullptr : &Item(IndexOfId(id)); }

 protected:
  std::vector<std::unique_ptr<Def>> items_;
};

}  // namespace duz
