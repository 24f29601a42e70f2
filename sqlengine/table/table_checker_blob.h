// The stored form of one BLOB value against its header: uncompressed values
// hold their bytes as they are; compressed ones a chain of blocks whose
// headers add up to the stored and uncompressed sizes and whose contents
// decompress with matching checksums.
#pragma once

#include <cstdint>
#include <string>

namespace duz {

// "" when the value is sound, else what is wrong with it.
std::string StoredBlobProblem(uint8_t algorithm, int32_t blockCount, int64_t uncompressed, const std::string& stored);

}  // namespace duz
