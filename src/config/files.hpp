// The data files: paths, creation, reading and the crash-safe write.
#pragma once
#include <string>

#include "config/models.hpp"
#include "platform/read_whole_file.hpp"

namespace vostek::config {

// The shipped init.json and columns.json, in the resource folder (platform/resources.hpp).
std::string InitJsonPath();
std::string ColumnsJsonPath();

// The data folder and the data file in it; empty until SetUpDataFile.
std::string DocumentsFolder();
std::string DataFilePath();

bool IsDirectory(const std::string& path);
// Makes the file's parent folder and an empty file; never truncates an existing one.
bool CreateFileAndFolder(const std::string& path);
// Sets the data folder under the user's home and makes the data file (empty) when missing.
void SetUpDataFile();
// SetUpDataFile unless it was done.
void EnsureDataFile();
// Path of the per-account file (made when missing), or empty when the account name would lead
// out of the data folder.
std::string AccountDataFile(const std::string& accountName);

// Reads a configuration document. A missing or empty file gives an empty document. A non-empty
// file that does not parse also gives an empty document, but is first copied aside (the copy's
// name is printed) so that the next save cannot destroy the user's ports.
ProxyConfiguration ReadDocument(const std::string& path);

// Replaces the file with the bytes: written to a temporary file in the same folder, flushed to
// disk and renamed over the old one, so the file is always either the old or the new version.
// Returns false (with the reason printed) when it could not be written.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace vostek::config
