/*
 * Creates a unique folder from a duz-test-XXXXXX template below a base folder, and deletes it with
 * everything inside when the object is destroyed.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace duz::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
  std::string tmpl = (base / "duz-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why the buffer itself becomes the path.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders made by tests must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // Errors go to ec, so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace duz::test
