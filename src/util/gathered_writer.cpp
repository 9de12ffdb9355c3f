#include "util/gathered_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vostek {
namespace {

// How long the writer gathers before it writes.
constexpr auto kGather = std::chrono::milliseconds(2);

std::mutex registryMutex;
std::vector<GatheredWriter*>& Registry() {
  static auto* writers = new std::vector<GatheredWriter*>;
  return *writers;
}

// Write errors are ignored: a full disk or a closed console must never stop a session.
void WriteOut(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0 && fd >= 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

GatheredWriter& GatheredWriter::Make(int fd) {
  auto* writer = new GatheredWriter(fd);
  std::lock_guard lock(registryMutex);
  if (Registry().empty()) std::atexit(FlushGatheredWriters);
  Registry().push_back(writer);
  return *writer;
}

void GatheredWriter::Append(std::string_view text) {
  bool wake = false;
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    wake = pending_.empty();
    pending_ += text;
    if (!started_) start = started_ = true;
  }
  if (start) std::thread([this] { WriterLoop(); }).detach();
  if (wake) waiting_.notify_one();
}

int GatheredWriter::TakePending(std::string& text) {
  std::lock_guard lock(mutex_);
  text.swap(pending_);
  return fd_;
}

int GatheredWriter::SwitchTo(int fd) {
  std::lock_guard write(writeMutex_);
  std::string text;
  WriteOut(TakePending(text), text);
  std::lock_guard lock(mutex_);
  int old = fd_;
  fd_ = fd;
  return old;
}

void GatheredWriter::Flush() {
  std::lock_guard write(writeMutex_);
  std::string text;
  int fd = TakePending(text);
  WriteOut(fd, text);
}

void GatheredWriter::WriterLoop() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      waiting_.wait(lock, [this] { return !pending_.empty(); });
    }
    std::this_thread::sleep_for(kGather);
    Flush();
  }
}

void FlushGatheredWriters() {
  std::vector<GatheredWriter*> writers;
  {
    std::lock_guard lock(registryMutex);
    writers = Registry();
  }
  for (auto* writer : writers) writer->Flush();
}

}  // namespace vostek
