// Text written by many threads to one file, gathered for a moment and written in one write
// by one writer thread, which serves every such descriptor (the run log, the console, the files of
// inspected exchanges). A session leaves a dozen console and run-log lines; one write each was a
// good part of its cost.
// Pieces keep the order in which they were added and are never interleaved.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.hpp"

namespace vostek {

class GatheredWriter {
 public:
  // Made once and never destroyed: the writer thread may still use it while the process exits.
  static GatheredWriter& Make(platform::File file = {});

  // Adds whole lines; nothing is added while no file is open.
  void Append(std::string_view text);
  // Writes what has gathered to the file it was meant for, then uses `file`; returns the file
  // used until now (closed when dropped).
  platform::File SwitchTo(platform::File file);
  // Writes what has gathered now.
  void Flush();

 private:
  explicit GatheredWriter(platform::File file) : file_(std::move(file)), open_(file_.IsOpen()) {}
  void WritePending();

  std::mutex mutex_;       // open_, pending_
  std::mutex writeMutex_;  // file_, one write at a time; taken before mutex_
  std::string pending_;
  platform::File file_;
  bool open_;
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
