#include "config/files.hpp"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "platform/resources.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "platform/write_file_atomically.hpp"
#include "util/fs_path.hpp"

namespace vostek::config {
namespace {

// The data folder holds secrets and captured traffic: only the user may read it.
constexpr unsigned kDirMode = 0700;
constexpr unsigned kFileMode = 0600;

// The data folder and the data file, set by SetUpDataFile / EnsureDataFile / AccountDataFile.
std::mutex pathMutex;
std::string documentsFolder;
std::string dataFilePath;

void SetPaths() {
  std::string docs = platform::DocumentsDir() + "/VeldaManageProxy";
  std::lock_guard lock(pathMutex);
  documentsFolder = docs;
  dataFilePath = docs + "/data.json";
}

bool AccountNameIsSafe(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string InitJsonPath() { return platform::ResourcePath("config/init.json"); }
std::string ColumnsJsonPath() { return platform::ResourcePath("config/columns.json"); }

std::string DocumentsFolder() {
  std::lock_guard lock(pathMutex);
  return documentsFolder;
}

std::string DataFilePath() {
  std::lock_guard lock(pathMutex);
  return dataFilePath;
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(PathOf(path), ec);
}

bool CreateFileAndFolder(const std::string& path) {
  if (IsDirectory(path)) return true;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::string parent = path.substr(0, slash);
    if (!IsDirectory(parent) && !platform::MakeDirs(parent, kDirMode)) return false;
  }
  platform::File file = platform::File::Open(path, platform::OpenFor::Updating, kFileMode);
  if (!file.IsOpen()) {
    console::Line(std::string("Error creating file: open ") + path + ": " + platform::LastSystemError());
    return false;
  }
  return true;
}

void SetUpDataFile() {
  SetPaths();
  std::string path = DataFilePath();
  if (!CreateFileAndFolder(path)) CreateFileAndFolder(path);
}

void EnsureDataFile() {
  if (DataFilePath().empty()) SetUpDataFile();
}

std::string AccountDataFile(const std::string& accountName) {
  SetPaths();
  if (!AccountNameIsSafe(accountName)) return {};
  std::string path = DocumentsFolder() + "/data_" + accountName + ".json";
  if (!CreateFileAndFolder(path)) CreateFileAndFolder(path);
  return path;
}

ProxyConfiguration ReadDocument(const std::string& path) {
  ProxyConfiguration doc;
  std::string text;
  if (!ReadWholeFile(path, text) || text::Trim(text).empty()) return doc;
  auto parsed = json::Parse(text);
  if (parsed && parsed->is_object()) {
    FromJson(*parsed, doc, Secrets::Protected);
    return doc;
  }
  std::string aside = path + ".unreadable-" + text::LocalTime("%Y%m%d-%H%M%S");
  if (WriteFileAtomically(aside, text)) {
    console::Line("The data file " + path + " could not be read; it was kept as " + aside);
  } else {
    console::Line("The data file " + path + " could not be read, and a copy of it could not be kept");
  }
  return doc;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  return vostek::WriteFileAtomically(path, bytes, kFileMode);
}

}  // namespace vostek::config
