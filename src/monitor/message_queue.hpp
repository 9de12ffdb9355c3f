// The outgoing queue of one monitoring client: the page's own messages to echo, and "send the
// use log" entries. A use-log entry carries no list: the writer builds the list from the use
// log when it sends it, so a record never pays for serialising the whole log, and records that
// arrive while such an entry waits are covered by it instead of piling up behind it.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vostek::monitor {

class MessageQueue {
 public:
  static constexpr std::size_t kCapacity = 1024;
  using Clock = std::chrono::steady_clock;

  struct Entry {
    bool useLogList = false;
    std::string bytes;              // an echo: the page's message as sent
    std::uint64_t generation = 0;   // a use-log list: DiscardLists() count when it was taken
    Clock::time_point requestedAt;  // a use-log list: when the first record it covers came
  };

  // wake is called after every put that may end the writer's wait; it must not block.
  explicit MessageQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

  // Never waits; false (and the bytes dropped) when the queue is full.
  bool PutEcho(std::string bytes);
  // Never waits. Returns false when the entry was covered by one already waiting, or dropped
  // because the queue is full.
  bool PutUseLogList();
  // Drops the use-log entries waiting now; a list already taken but not yet sent is dropped by
  // its writer when it sees the generation move on.
  std::size_t DiscardLists();

  std::optional<Entry> TryTake();
  // When the entry at the front is a use-log list: the time of its first record. The writer may
  // hold such an entry back; records that come meanwhile are covered by it.
  std::optional<Clock::time_point> ListAtFront() const;
  std::uint64_t Generation() const;
  std::size_t Size() const;

  // The writer has nothing more to do when the page has gone and no record can reach it.
  void MarkReadEnded();
  void MarkReplaced();
  bool Finished() const;  // read ended, replaced and empty

 private:
  void Wake() {
    if (wake_) wake_();
  }

  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  bool listWaiting_ = false;
  std::uint64_t generation_ = 0;
  bool readEnded_ = false;
  bool replaced_ = false;
  std::function<void()> wake_;
};

}  // namespace vostek::monitor
