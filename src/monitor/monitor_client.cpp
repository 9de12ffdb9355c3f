#include "monitor/monitor_client.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "monitor/message_queue.hpp"
#include "monitor/uselog.hpp"
#include "util/json.hpp"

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

void NotifyUseLogChanged() { NotifyUseLogChanged(std::string()); }

void NotifyUseLogChanged(std::string newestRecordJson) {
  // The put happens after connectionMutex is released; it never waits.
  if (auto queue = CurrentQueue()) queue->PutUseLogList(std::move(newestRecordJson));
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

std::string BuildUseLogMessage(const std::string& newestRecordJson) {
  boost::json::array list = GetUseLog();
  if (list.empty() && !newestRecordJson.empty()) {
    auto parsed = json::Parse(newestRecordJson);
    boost::json::object record;
    if (parsed && parsed->is_object()) record = std::move(parsed->get_object());
    record["rowIndex"] = 0;
    record["key"] = 0;
    list.emplace_back(std::move(record));
  }
  return json::EncodeSortedKeys(list);
}

}  // namespace vostek::monitor
