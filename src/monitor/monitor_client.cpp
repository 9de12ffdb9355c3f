#include "monitor/monitor_client.hpp"

#include "monitor/message_queue.hpp"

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

}  // namespace vostek::monitor
