#include "config/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/paths.hpp"
#include "util/console.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/write_all.hpp"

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
  std::string docs = platform::HomeDir() + "/Documents/VeldaManageProxy";
  std::lock_guard lock(pathMutex);
  documentsFolder = docs;
  dataFilePath = docs + "/data.json";
}

bool AccountNameIsSafe(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string DocumentsFolder() {
  std::lock_guard lock(pathMutex);
  return documentsFolder;
}

std::string DataFilePath() {
  std::lock_guard lock(pathMutex);
  return dataFilePath;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFileAndFolder(const std::string& path) {
  if (IsDirectory(path)) return true;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::string parent = path.substr(0, slash);
    if (!IsDirectory(parent) && !platform::MakeDirs(parent, kDirMode)) return false;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    console::Line(std::string("Error creating file: open ") + path + ": " + std::strerror(errno));
    return false;
  }
  ::close(fd);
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
  static std::atomic<unsigned> sequence{0};
  std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    console::Line("open file error: " + tmp + ": " + std::strerror(errno));
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  std::string why = ok ? "" : std::strerror(errno);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  ::close(fd);
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    console::Line("write file error: " + path + ": " + why);
    return false;
  }
  // Make the rename itself durable.
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace vostek::config
