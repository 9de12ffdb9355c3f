#include "platform/gathered_writer.hpp"

#include <atomic>
#include <condition_variable>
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
std::vector<void (*)()>& Sources() {
  static auto* sources = new std::vector<void (*)()>;
  return *sources;
}

void FlushAtExitOnce() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(FlushGatheredWriters); });
}

// The writer thread sleeps until something is added anywhere, gathers for kGather and writes
// every descriptor's text.
std::mutex wakeMutex;
std::condition_variable& WakeWriter() {
  static auto* cv = new std::condition_variable;
  return *cv;
}
std::atomic<bool> writeScheduled{false};

void WriterLoop() {
  for (;;) {
    {
      std::unique_lock lock(wakeMutex);
      WakeWriter().wait(lock, [] { return writeScheduled.load(); });
    }
    std::this_thread::sleep_for(kGather);
    writeScheduled = false;
    FlushGatheredWriters();
  }
}

}  // namespace

void ScheduleGatheredWrite() {
  if (writeScheduled.exchange(true)) return;
  static std::once_flag started;
  std::call_once(started, [] { std::thread(WriterLoop).detach(); });
  std::lock_guard lock(wakeMutex);
  WakeWriter().notify_one();
}

void AddGatheredSource(void (*write)()) {
  std::lock_guard lock(registryMutex);
  FlushAtExitOnce();
  Sources().push_back(write);
}

GatheredWriter& GatheredWriter::Make(platform::File file) {
  auto* writer = new GatheredWriter(std::move(file));
  std::lock_guard lock(registryMutex);
  FlushAtExitOnce();
  Registry().push_back(writer);
  return *writer;
}

void GatheredWriter::Append(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    pending_ += text;
  }
  ScheduleGatheredWrite();
}

// Called with writeMutex_ held. Write errors are ignored: a full disk or a closed console must
// never stop a session.
void GatheredWriter::WritePending() {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text.swap(pending_);
  }
  if (file_.IsOpen()) file_.Write(text);
}

platform::File GatheredWriter::SwitchTo(platform::File file) {
  std::lock_guard write(writeMutex_);
  WritePending();
  std::lock_guard lock(mutex_);
  open_ = file.IsOpen();
  std::swap(file_, file);
  return file;
}

void GatheredWriter::Flush() {
  std::lock_guard write(writeMutex_);
  WritePending();
}

void FlushGatheredWriters() {
  std::vector<void (*)()> sources;
  {
    std::lock_guard lock(registryMutex);
    sources = Sources();
  }
  for (auto* write : sources) write();
  // Taken after the sources ran: their lines may have made the first writer of a descriptor.
  std::vector<GatheredWriter*> writers;
  {
    std::lock_guard lock(registryMutex);
    writers = Registry();
  }
  for (auto* writer : writers) writer->Flush();
}

}  // namespace vostek
