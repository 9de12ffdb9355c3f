// Text written by many threads to one descriptor, gathered for a moment and written in one write
// by one writer thread, which serves every such descriptor (the run log, the console, the files of
// inspected exchanges). A session leaves a dozen console and run-log lines; one write each was a
// good part of its cost.
// Pieces keep the order in which they were added and are never interleaved.
#pragma once
#include <mutex>
#include <string>
#include <string_view>

namespace vostek {

class GatheredWriter {
 public:
  // Made once and never destroyed: the writer thread may still use it while the process exits.
  static GatheredWriter& Make(int fd);

  // Adds whole lines; nothing is added while there is no descriptor.
  void Append(std::string_view text);
  // Writes what has gathered to the descriptor it was meant for, then uses `fd`; returns the
  // descriptor used until now.
  int SwitchTo(int fd);
  // Writes what has gathered now.
  void Flush();

 private:
  explicit GatheredWriter(int fd) : fd_(fd) {}
  int TakePending(std::string& text);
  void WritePending();

  std::mutex mutex_;       // fd_, pending_
  std::mutex writeMutex_;  // one write at a time; taken before mutex_
  std::string pending_;
  int fd_;
};

// Something else that gathers work for the writer thread (the usage records): `write` is run by
// that thread after it gathered, and by FlushGatheredWriters, before the writers, so that the
// lines it adds to them go out in the same round. Added once, never removed.
void AddGatheredSource(void (*write)());
// Wakes the writer thread for the sources; it gathers for a moment and runs them all.
void ScheduleGatheredWrite();

// Writes what every gathered source and writer holds; run at exit and before leaving through _exit.
void FlushGatheredWriters();

}  // namespace vostek
