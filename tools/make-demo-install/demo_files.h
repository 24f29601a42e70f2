// The installation's files beside the databases: the configuration store,
// the executables, text files, and the update package made with zip.
#pragma once

#include <filesystem>
#include <string>

namespace duz::demo {

// Writes the text converted to Windows-1252 (or as is), creating folders.
void WriteText(const std::filesystem::path& path, const std::string& utf8, bool cp1252 = true);
// A stand-in executable: the DOS stub signature and the product line.
std::string Program(const std::string& version);
// The configuration store with its Config record: Quorvel Pro 5.6.
void WriteStore(const std::filesystem::path& path);
// The program files of 5.7 zipped with the package password into archive.
void WritePackage(const std::filesystem::path& archive);

}  // namespace duz::demo
