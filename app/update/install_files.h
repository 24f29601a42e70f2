// Names, passwords and stamped values of the installation the update works on.
#pragma once

namespace duz::app {

inline constexpr const char* kStoreFile = "scg.fnc";
inline constexpr const char* kStorePassword = "qerix";
inline constexpr const char* kStoreTable = "Config";
inline constexpr const char* kExecutable = "Quorvel.exe";
inline constexpr const char* kExecutableBefore = "Quorvel.EXE";
inline constexpr const char* kExecutableBackup = "Quorvel.bak.EXE";
inline constexpr const char* kSettingsDatabase = "ssn.prm";
inline constexpr const char* kWorkDatabase = "Common\\WrkData.FDB";
inline constexpr const char* kMarkerFile = "Ex_Data\\Important.txt";
inline constexpr const char* kYearFolder = "Ex_Data";
inline constexpr const char* kYearDatabaseMask = "Ex_Data\\DBEX_20*.FDB";
inline constexpr const char* kPackageFile = "swfnbfp.fip";
inline constexpr const char* kPackagePassword = "tulvasp";
inline constexpr const char* kWorkDatabasePassword = "wexplorin";

// Rebuild settings of every migrated work database.
inline constexpr int kNewPageSize = 16224;
inline constexpr int kNewPagesPerExtent = 64;
inline constexpr int kNewMaxConnections = 128;

// Extraction of the package: every entry, every attribute class.
inline constexpr const char* kExtractMask = "*.*";
inline constexpr unsigned kExtractAttributes = 10431;

}  // namespace duz::app
