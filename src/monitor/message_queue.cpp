#include "monitor/message_queue.hpp"

namespace vostek::monitor {

bool MessageQueue::PutEcho(std::string bytes) {
  {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kCapacity) return false;
    Entry e;
    e.bytes = std::move(bytes);
    entries_.push_back(std::move(e));
  }
  Wake();
  return true;
}

bool MessageQueue::PutUseLogList() {
  {
    std::lock_guard lock(mutex_);
    // The waiting entry will read the log when it is sent, so it already covers this record.
    if (listWaiting_) return false;
    if (entries_.size() >= kCapacity) return false;
    Entry e;
    e.useLogList = true;
    e.requestedAt = Clock::now();
    entries_.push_back(std::move(e));
    listWaiting_ = true;
  }
  Wake();
  return true;
}

std::size_t MessageQueue::DiscardLists() {
  std::lock_guard lock(mutex_);
  ++generation_;
  std::size_t before = entries_.size();
  std::erase_if(entries_, [](const Entry& e) { return e.useLogList; });
  listWaiting_ = false;
  return before - entries_.size();
}

std::optional<MessageQueue::Entry> MessageQueue::TryTake() {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  Entry e = std::move(entries_.front());
  entries_.pop_front();
  if (e.useLogList) {
    // From here on a new record needs a new entry: this one may read the log before it lands.
    listWaiting_ = false;
    e.generation = generation_;
  }
  return e;
}

std::optional<MessageQueue::Clock::time_point> MessageQueue::ListAtFront() const {
  std::lock_guard lock(mutex_);
  if (entries_.empty() || !entries_.front().useLogList) return std::nullopt;
  return entries_.front().requestedAt;
}

std::uint64_t MessageQueue::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

std::size_t MessageQueue::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void MessageQueue::MarkReadEnded() {
  {
    std::lock_guard lock(mutex_);
    readEnded_ = true;
  }
  Wake();
}

void MessageQueue::MarkReplaced() {
  {
    std::lock_guard lock(mutex_);
    replaced_ = true;
  }
  Wake();
}

bool MessageQueue::Finished() const {
  std::lock_guard lock(mutex_);
  return readEnded_ && replaced_ && entries_.empty();
}

}  // namespace vostek::monitor
