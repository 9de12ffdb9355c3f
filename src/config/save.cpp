#include "config/save.hpp"

#include <boost/json/object.hpp>

#include <algorithm>

#include "config/files.hpp"
#include "config/port_store.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"

namespace vostek::config {
namespace {

std::mutex pushMutex;
std::function<void(PushFields)> pushHandler;
// Passes may run from the periodic task and from the exit handler at once.
std::mutex writeMutex;

}  // namespace

std::string EncodePortMap(const std::map<std::int64_t, ProxyLists>& ports) {
  // Keys are the ports as decimal text, in ascending byte order.
  std::vector<std::pair<std::string, const ProxyLists*>> keyed;
  for (const auto& [port, record] : ports) keyed.emplace_back(std::to_string(port), &record);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  boost::json::object lists;
  for (const auto& [key, record] : keyed) lists[key] = ToJson(*record);
  return json::Encode(lists);
}

void SetPushHandler(std::function<void(PushFields)> handler) {
  std::lock_guard lock(pushMutex);
  pushHandler = std::move(handler);
}

bool WriteDataFile(const std::string& bytes) {
  std::string path = DataFilePath();
  if (path.empty() || !WriteFileAtomically(path, bytes)) {
    console::Line("open file error");
    return false;
  }
  return true;
}

ProxyConfiguration LiveDocument() {
  return Ports().Read([](const PortState& state) { return state.LiveDocument(); });
}

void SaveAndPush(bool push) {
  ProxyConfiguration copy;
  PushFields fields;
  bool changed = false;
  Ports().Change([&](PortState& state) {
    // Ports once seen make the store the truth: emptying it later is the user's doing.
    if (!state.records.empty()) state.document.ProxyListsKnown = true;
    copy = state.LiveDocument();
    fields.session = copy.Default.Session;
    // Nothing was ever loaded or made: the file keeps what it has, and no empty list is pushed
    // over the account's.
    changed = copy.ProxyListsKnown || !state.chrome.empty() || !state.edge.empty();
    push = push && copy.ProxyListsKnown;
    fields.proxyLists = EncodePortMap(state.records);
  });
  fields.browserType = json::Encode(ToJson(copy.BrowserType));
  if (changed) {
    std::string bytes = json::EncodeIndented(ToJson(copy, Secrets::Protected));
    std::lock_guard lock(writeMutex);
    WriteDataFile(bytes);
  }
  if (!push) return;
  std::function<void(PushFields)> handler;
  {
    std::lock_guard lock(pushMutex);
    handler = pushHandler;
  }
  if (handler) handler(std::move(fields));
}

}  // namespace vostek::config
