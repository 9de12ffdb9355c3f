#include "monitor/monitor_client.hpp"

#include "monitor/message_queue.hpp"
#include "monitor/uselog.hpp"

namespace vostek::monitor {
namespace {

struct Client {
  std::string Id;  // empty until the first page connects
  std::shared_ptr<MessageQueue> Message;
};

Client WsClient;

std::shared_ptr<MessageQueue> CurrentQueue() {
  std::lock_guard lock(ConnectionMutex());
  return WsClient.Message;
}

}  // namespace

std::mutex& ConnectionMutex() {
  static std::mutex connectionMutex;
  return connectionMutex;
}

bool HasClient() {
  std::lock_guard lock(ConnectionMutex());
  return !WsClient.Id.empty();
}

void NotifyUseLogChanged() {
  // The put happens after connectionMutex is released; it never waits.
  if (auto queue = CurrentQueue()) queue->PutUseLogList();
}

void DiscardPending() {
  if (auto queue = CurrentQueue()) queue->DiscardLists();
}

void InstallClient(std::shared_ptr<MessageQueue> queue) {
  std::shared_ptr<MessageQueue> previous;
  {
    std::lock_guard lock(ConnectionMutex());
    previous = std::move(WsClient.Message);
    WsClient.Id = webId;
    WsClient.Message = std::move(queue);
  }
  if (previous) previous->MarkReplaced();
}

// Built by the writer when it sends, never by the record's writer: the cost of the whole log is
// paid once per message sent, not once per record.
std::string BuildUseLogMessage() { return UseLogListJson(); }

}  // namespace vostek::monitor
