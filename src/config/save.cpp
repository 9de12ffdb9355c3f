#include "config/save.hpp"

#include <boost/json/object.hpp>

#include <algorithm>

#include "config/files.hpp"
#include "config/stores.hpp"
#include "util/console.hpp"
#include "util/json.hpp"

namespace vostek::config {
namespace {

std::mutex pushMutex;
std::function<void(PushFields)> pushHandler;
// Passes may run from the periodic task and from the exit handler at once.
std::mutex writeMutex;

template <typename Map>
auto SortedValues(const Map& m) {
  std::vector<typename Map::mapped_type> list;
  for (const auto& [k, v] : m) list.push_back(v);  // std::map: ascending port
  return list;
}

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

bool updateFile(const std::string& bytes) {
  std::string path;
  {
    std::lock_guard lock(ConfigMutex);
    path = DataPath;
  }
  if (path.empty() || !WriteFileAtomically(path, bytes)) {
    console::Line("open file error");
    return false;
  }
  return true;
}

void DealLists(bool push) {
  ProxyConfiguration copy;
  PushFields fields;
  bool changed = false;
  {
    std::lock_guard lock(ConfigMutex);
    copy = ProxyConfig;
    fields.session = copy.Default.Session;
    if (!ListsProxyMap.empty()) {
      copy.ProxyLists = SortedValues(ListsProxyMap);
      changed = true;
    }
    if (!ChromeSettingMap.empty()) {
      copy.BrowserType.Chrome = SortedValues(ChromeSettingMap);
      changed = true;
    }
    if (!EdgeSettingMap.empty()) {
      copy.BrowserType.Edge = SortedValues(EdgeSettingMap);
      changed = true;
    }
    fields.proxyLists = EncodePortMap(ListsProxyMap);
  }
  fields.browserType = json::Encode(ToJson(copy.BrowserType));
  if (changed) {
    std::string bytes = json::EncodeIndented(ToJson(copy, Secrets::Protected));
    std::lock_guard lock(writeMutex);
    updateFile(bytes);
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
