/*
 * Holds a session's settings, its transaction flag and its named objects. Named objects sit in one
 * vector and are found by a linear scan, either by name without case or by id.
 */
#include "sqlengine/session/base_session.h"

#include "platform/text.h"
#include "sqlengine/session/session_errors.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQBaseSession::TORQBaseSession(TORQSessionSettings settings) : settings_(std::move(settings)) {
  // Single-user sessions drop the session name, so only multi-user sessions carry one.
  if (!settings_.MultiUser) settings_.SessionName.clear();
}

TORQBaseSession::~TORQBaseSession() = default;

void TORQBaseSession::AddNamedObject(std::unique_ptr<TORQSessionNamedObject> object) {
  for (auto& existing : namedObjects_) {
    // An id other than -1 matches by id alone, so objects with different names but the same id
    // replace each other. With id -1, the name decides.
    const bool same = object->Id != -1 ? existing->Id == object->Id : SameText(existing->Name, object->Name);
    if (same) {
      existing = std::move(object);
      return;
    }
  }
  namedObjects_.push_back(std::move(object));
}

TORQSessionNamedObject* TORQBaseSession::FindNamedObject(const std::string& name) {
  for (auto& o : namedObjects_)
    if (SameText(o->Name, name)) return o.get();
  return nullptr;
}

TORQSessionNamedObject* TORQBaseSession::FindNamedObjectById(int32_t id) {
  for (auto& o : namedObjects_)
    if (o->Id == id) return o.get();
  return nullptr;
}

bool TORQBaseSession::DeleteNamedObject(const std::string& name) {
  // Only the first match is erased. Objects with ids are not kept unique by name, so others of the
  // same name may remain.
  for (auto it = namedObjects_.begin(); it != namedObjects_.end(); ++it)
    if (SameText((*it)->Name, name)) {
      namedObjects_.erase(it);
      return true;
    }
  return false;
}

void TORQBaseSession::StartTransaction() { inTransaction_ = true; }

void TORQBaseSession::RequireTransaction() const {
  if (!inTransaction_) RaiseORQ(kErrNoTransaction, "Database is not within a transaction. Cannot perform operation");
}

}  // namespace duz
