#include "api/ports.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "api/open_file_budget.hpp"
#include "api/import_lines.hpp"
#include "api/port_copies.hpp"
#include "api/port_numbers.hpp"
#include "api/request_fields.hpp"
#include "config/account_service.hpp"
#include "config/save.hpp"
#include "config/port_store.hpp"
#include "engine/listener.hpp"
#include "platform/network.hpp"
#include "util/json.hpp"
#include "core/runlog.hpp"

namespace vostek::api {
namespace bj = boost::json;
namespace {

// Highest port number held, 0 when there is none.
std::int64_t HighestPort(const config::PortState& state) {
  return state.records.empty() ? 0 : state.records.rbegin()->first;
}

struct Allocation {
  std::int64_t port = 0;
  std::int64_t httpPort = 0;
};

// Chooses the number and the inspection port of a new port: the given number, or the next
// after the highest (10000 with 20000 on a store without ports from 10000 up). A number that
// no listener of ours holds is replaced by the first free one from it. Called inside the change
// that adds the port, so that two new ports never get the same number.
std::optional<Allocation> AllocatePort(const config::PortState& state, std::optional<std::int64_t> given) {
  std::int64_t candidate, preferredHttp;
  bool afterHighest = false;
  if (given) {
    candidate = *given;
    preferredHttp = *given + kInspectionOffset;
  } else if (HighestPort(state) < kFirstPort) {
    candidate = kFirstPort;
    preferredHttp = kFirstInspectionPort;
  } else {
    candidate = HighestPort(state) + 1;
    preferredHttp = 0;
    afterHighest = true;
  }
  Allocation a;
  a.port = candidate;
  const bool ownListener = engine::ListensOn(candidate);
  if (!ownListener) {
    PortSearch search = FindAvailablePort(candidate);
    if (!search.port) return std::nullopt;
    a.port = *search.port;
  }
  if (afterHighest) preferredHttp = a.port + kInspectionOffset;
  if (preferredHttp > kLastPort) preferredHttp = a.port - kInspectionOffset;
  // Numbers the other ports use for their proxies and inspection proxies.
  std::set<std::int64_t> taken;
  for (const auto& [port, r] : state.records) {
    if (port == a.port) continue;
    taken.insert(port);
    taken.insert(r.HttpPort != 0 ? r.HttpPort : port + kInspectionOffset);
  }
  // A number our own listener still serves keeps the inspection port that listener started
  // (port + 2000), which is busy for that reason alone.
  auto http = ChooseInspectionPort(preferredHttp, a.port, taken, afterHighest && !ownListener);
  if (!http) return std::nullopt;
  a.httpPort = *http;
  return a;
}

void StartListener(std::int64_t port, std::int64_t httpPort) { engine::StartPortListener(httpPort, port); }

Response NoFreePort() { return JsonReturn(-1, kNoFreePort); }

}  // namespace

Response SetPortUserPassword(const Request& req) {
  std::string name(text::Trim(req.Form("name")));
  std::string username(text::Trim(req.Form("username")));
  std::string password = req.Form("password");
  std::string server(text::Trim(req.Form("server")));
  if (username.empty() || password.empty() || server.empty()) return JsonReturn(-1, "Param error");
  const std::string notUtf8 = RefusalOfNonUtf8(req, {{"name", "name"},
                                                     {"username", "user name"},
                                                     {"server", "server"},
                                                     {"country", "country"},
                                                     {"city", "city"},
                                                     {"session", "session"},
                                                     {"minute", "session time"}});
  if (!notUtf8.empty()) return JsonReturn(-1, notUtf8);
  // A server without a port would take the port, and then every client would get 502.
  if (std::string problem = ServerAddressProblem(server); !problem.empty()) return JsonReturn(-1, problem);
  std::string ext = req.Form("ext").empty() ? "0" : req.Form("ext");
  std::string sessTime = (req.Form("cate") == "2" || ext == "1") ? std::string() : req.Form("minute");
  std::optional<std::int64_t> given;
  if (!PortEmpty(req)) {
    std::int64_t wanted = 0;
    if (!text::ParseInt(text::Trim(req.Form("port")), wanted) || wanted < 1 || wanted > kLastPort) {
      return JsonReturn(-1, "The local port must be a whole number from 1 to " + std::to_string(kLastPort) +
                                ", or empty for the next free port");
    }
    given = wanted;
  }

  config::ProxyLists record;
  record.Host = platform::GetInternalIp();
  record.Name = name;
  record.User = AccountNameOf(username);
  record.Username = username;
  record.Password = password;
  record.Country = req.HasForm("country") ? req.Form("country") : "Global";
  record.City = req.Form("city");
  record.Sessid = req.Form("session");
  record.SessTime = sessTime;
  record.Server = server;
  record.ExtProxies = ext;
  record.ChromeSetting = 1;

  config::FormFields push;
  std::string refusal;
  const bool added = config::Ports().Change([&](config::PortState& state) {
    refusal = RefusalBeyondOpenFiles(state, given && state.records.count(*given) ? 0 : 1);
    if (!refusal.empty()) return false;
    auto a = AllocatePort(state, given);
    if (!a) return false;
    record.Port = a->port;
    record.HttpPort = a->httpPort;
    state.records[record.Port] = record;
    state.document.ProxyListsKnown = true;
    state.chrome[record.Port] = DefaultChromeSetting(record.Port);
    push = {{"session", req.Form("session")}, {"proxy_lists", config::EncodePortMap(state.records)}};
    return true;
  });
  if (!refusal.empty()) return JsonReturn(-1, refusal);
  if (!added) return NoFreePort();
  config::PushInBackground(std::move(push));
  StartListener(record.Port, record.HttpPort);
  return JsonReturn(0, "OK", bj::object{{"port", record.Port}});
}

Response CopyPort(const Request& req) {
  if (PortEmpty(req)) return JsonReturn(-1, "Param error");
  std::int64_t source = PortOf(req);
  enum class Outcome { Copied, NoSource, NoFreePort, BeyondOpenFiles };
  config::ProxyLists copy;
  config::FormFields push;
  std::string refusal;
  // A copy of a closed port is closed too, as its status says.
  const Outcome outcome = config::Ports().Change([&](config::PortState& state) {
    auto it = state.records.find(source);
    if (it == state.records.end()) return Outcome::NoSource;
    refusal = RefusalBeyondOpenFiles(state, 1);
    if (!refusal.empty()) return Outcome::BeyondOpenFiles;
    copy = FreshCopyOf(it->second);
    const std::string name = NextCopyName(state, copy.Name);
    auto a = AllocatePort(state, std::nullopt);
    if (!a) return Outcome::NoFreePort;
    copy.Port = a->port;
    copy.HttpPort = a->httpPort;
    copy.ChromeSetting = 1;
    copy.Name = name;
    state.records[copy.Port] = copy;
    state.chrome[copy.Port] = ChromeSettingOfCopy(state, source, copy.Port);
    push = {{"session", req.Form("session")},
            {"proxy_lists", config::EncodePortMap(state.records)},
            {"browser_type", ChromeSettingsJson(state)}};
    return Outcome::Copied;
  });
  if (outcome == Outcome::NoSource) return JsonReturn(-1, "Param error");
  if (outcome == Outcome::NoFreePort) return NoFreePort();
  if (outcome == Outcome::BeyondOpenFiles) return JsonReturn(-1, refusal);
  config::PushInBackground(std::move(push));
  StartListener(copy.Port, copy.HttpPort);
  return JsonReturn(0, "OK", bj::object{{"port", copy.Port}});
}

Response OpenPort(const Request& req) {
  std::int64_t port = PortOf(req);
  config::Ports().Change([port](config::PortState& state) {
    if (auto it = state.records.find(port); it != state.records.end()) it->second.PortStatus = 0;
  });
  return JsonReturn(0, "OK");
}

Response ClosePort(const Request& req) {
  std::int64_t port = PortOf(req);
  config::Ports().Change([port](config::PortState& state) {
    if (auto it = state.records.find(port); it != state.records.end()) it->second.PortStatus = 1;
  });
  return JsonReturn(0, "OK");
}

Response CloseAllPort(const Request&) {
  // Every port shows closed, as it is: a status left at open would reopen the port at the
  // next start.
  config::Ports().Change([](config::PortState& state) {
    for (auto& [port, record] : state.records) record.PortStatus = 1;
  });
  return JsonReturn(0, "OK");
}

Response DeletePort(const Request& req) {
  std::int64_t port = PortOf(req);
  config::Ports().Change([port](config::PortState& state) {
    state.records.erase(port);
    // The emptied list is the user's list from now on: it is saved and pushed as empty.
    state.document.ProxyListsKnown = true;
    state.chrome.erase(port);
    state.edge.erase(port);
  });
  // Its listeners go with it: kept, they would hold descriptors and the numbers for good.
  engine::StopPortListener(port);
  return JsonReturn(0, "OK");
}

Response CheckPort(const Request& req) {
  std::int64_t candidate;
  if (req.HasForm("port") && !req.Form("port").empty()) {
    candidate = PortOf(req);
  } else {
    std::int64_t highest = config::Ports().Read(HighestPort);
    candidate = highest < kFirstPort ? kFirstPort : highest + 1;
  }
  if (candidate < 1) {
    return JsonReturn(-1011, "Port Error", bj::object{{"used_port", bj::array{}}, {"port", 0}});
  }
  if (engine::ListensOn(candidate)) return JsonReturn(0, "OK", bj::object{{"port", 0}});
  PortSearch search = FindAvailablePort(candidate);
  bj::array busy;
  for (auto p : search.busy) busy.push_back(p);
  if (!search.port) return JsonReturn(-1, kNoFreePort, bj::object{{"used_port", std::move(busy)}, {"port", 0}});
  if (!search.busy.empty()) {
    return JsonReturn(-1011, "Port Error", bj::object{{"used_port", std::move(busy)}, {"port", *search.port}});
  }
  return JsonReturn(0, "OK", bj::object{{"port", *search.port}});
}

Response ConfigDetail(const Request& req) {
  if (PortEmpty(req)) return JsonReturn(-1, "Port Empty");
  std::int64_t port = PortOf(req);
  runlog::Info(runlog::LoggerLevel, "Get Proxy information");
  config::ProxyLists record = config::Ports().Find(port).value_or(config::ProxyLists{});
  return JsonReturn(0, "OK", config::ToJson(record));
}

}  // namespace vostek::api
