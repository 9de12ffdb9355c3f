#include "api/account_list.hpp"

#include <boost/json/object.hpp>

#include <algorithm>
#include <set>

#include "api/csv.hpp"
#include "config/account_service.hpp"
#include "config/account_switch.hpp"
#include "config/port_store.hpp"
#include "engine/listener.hpp"
#include "api/browser.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"
#include "core/runlog.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace bj = boost::json;
namespace {

std::vector<config::ProxyLists> AllRecords() {
  return config::Ports().Read([](const config::PortState& state) {
    std::vector<config::ProxyLists> records;
    for (const auto& [port, record] : state.records) records.push_back(record);
    return records;
  });
}

}  // namespace

const std::vector<std::int64_t>& DefaultPortColumns() {
  // Name, port, upstream user, password, server, traffic. Whether a port is open shows in the
  // table's own first column; the Status column would say it a second time.
  static const std::vector<std::int64_t> ids = {1, 2, 3, 4, 5, 6};
  return ids;
}

namespace {

std::string ColumnTitle(const config::ColumnModel& c, const std::string& lang) {
  if (lang == "zh-tw") return c.NameZhTw;
  if (lang == "fr") return c.NameFr;
  if (lang == "vi") return c.NameVi;
  if (lang == "es") return c.NameEs;
  return c.NameEn;
}

bj::array ListColumns(const std::string& lang) {
  std::vector<config::ColumnModel> columns = config::Ports().Read([](const config::PortState& state) {
    std::vector<config::ColumnModel> chosen;
    std::set<std::int64_t> ids;
    if (state.document.Columns) {
      for (const auto& [id, c] : *state.document.Columns) ids.insert(id);
    }
    if (ids.empty()) ids.insert(DefaultPortColumns().begin(), DefaultPortColumns().end());
    for (const auto& [id, c] : state.columns) {
      if (ids.count(id)) chosen.push_back(c);
    }
    return chosen;
  });
  bj::array out;
  for (const auto& c : columns) {  // the known columns are ordered by id
    bj::object o;
    o["id"] = c.Id;
    o["title"] = ColumnTitle(c, lang);
    o["dataIndex"] = c.Code;
    out.push_back(std::move(o));
  }
  return out;
}

// Fetches the account's port list and Chrome settings while no port list is known here: none
// was loaded from a file, fetched or made. A list the user emptied is known, and is no reason
// to fetch (the account would give the deleted ports back). The fetched ports get their
// listeners like the ports of the data file; closed ones stay closed.
void FetchMissing(const std::string& session) {
  bool known = config::Ports().Read(
      [](const config::PortState& state) { return state.document.ProxyListsKnown || !state.records.empty(); });
  if (known) {
    config::MarkPortListKnown(session);
    return;
  }
  auto reply = config::GetConfig(session);
  if (!reply || reply->Code != 0) return;
  auto it = reply->Data.find("proxy_lists");
  std::optional<std::vector<config::ProxyLists>> records = it == reply->Data.end() || it->second.empty()
                                                               ? std::vector<config::ProxyLists>{}
                                                               : config::DecodeProxyListsDocument(it->second);
  if (!records) return;
  engine::StartListeners(config::Ports().Adopt(*records));
  config::MarkPortListKnown(session);
  auto bt = reply->Data.find("browser_type");
  if (bt != reply->Data.end() && !bt->second.empty()) {
    if (auto chrome = config::DecodeChromeList(bt->second)) {
      config::Ports().Change([&chrome](config::PortState& state) {
        for (const auto& s : *chrome) {
          // Settings of the account's own ports only; a setting made here is not replaced.
          if (state.records.count(s.Port)) state.chrome.emplace(s.Port, s);
        }
      });
    }
  }
}

// A new session replaces one that could not be read.
void StoreSession(config::PortState& state, const std::string& session) {
  state.document.Default.Session = session;
  if (!session.empty()) state.document.Default.SealedSession.clear();
}

}  // namespace

std::pair<std::int64_t, std::string> FlowInUnits(std::int64_t bytes) {
  constexpr std::int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
  if (bytes >= GB) {
    auto u = static_cast<std::uint64_t>(bytes);
    return {static_cast<std::int64_t>((u + GB / 2) / GB), "GB"};
  }
  if (bytes >= MB) return {bytes / MB, "MB"};
  if (bytes < KB) return {bytes, "B"};
  return {bytes / KB, "KB"};
}

std::vector<config::ProxyLists> ListedRecords(std::vector<config::ProxyLists> records, const std::string& filter) {
  std::vector<config::ProxyLists> out;
  for (auto& r : records) {
    if (r.Name.empty()) r.Name = std::to_string(r.Port - 9999);
    if (!filter.empty() && !text::Contains(r.Name, filter) && !text::Contains(r.Username, filter) &&
        !text::Contains(std::to_string(r.Port), filter)) {
      continue;
    }
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Port < b.Port; });
  return out;
}

bj::array PortTableRows(const std::vector<config::ProxyLists>& records) {
  std::map<std::int64_t, std::string> modes = config::Ports().Read([&records](const config::PortState& state) {
    std::map<std::int64_t, std::string> found;
    for (const auto& r : records) {
      auto it = state.chrome.find(r.Port);
      if (it != state.chrome.end()) found[r.Port] = it->second.Mode;
    }
    return found;
  });
  // One look at the process list serves every row.
  OpenBrowsers running = PortsWithOpenBrowsers();
  bj::array rows;
  for (const auto& r : records) {
    bj::object o;
    o["port"] = r.Port;
    o["http_port"] = r.HttpPort == 0 ? r.Port + 2000 : r.HttpPort;
    o["host"] = r.Host;
    o["name"] = r.Name.empty() ? std::to_string(r.Port - 9999) : r.Name;
    o["user"] = r.User;
    o["username"] = r.Username;
    o["password"] = r.Password;
    // Saved under another key: the user must enter the password again.
    o["password_unreadable"] = !r.SealedPassword.empty() && r.Password.empty();
    json::PutIfNotEmpty(o, "country", r.Country);
    json::PutIfNotEmpty(o, "city", r.City);
    json::PutIfNotEmpty(o, "sessid", r.Sessid);
    json::PutIfNotEmpty(o, "sess_time", r.SessTime);
    o["server"] = r.Server;
    o["status"] = r.Status;
    o["connect_num"] = r.ConnectNum;
    o["connect_success"] = r.ConnectSuccess;
    auto [number, unit] = FlowInUnits(r.ConnectFlows);
    o["connect_flows"] = std::to_string(number) + " " + unit;
    o["connect_bytes"] = r.ConnectFlows;  // the page shows it in its own unit
    o["ip_enable"] = r.BlackWhite.IpEnable;
    o["domain_enable"] = r.BlackWhite.DomainEnable;
    o["ip_mode"] = r.BlackWhite.IpMode;
    o["domain_mode"] = r.BlackWhite.DomainMode;
    o["ip_white"] = r.BlackWhite.IpWhite;
    o["ip_black"] = r.BlackWhite.IpBlack;
    o["domain_white"] = r.BlackWhite.DomainWhite;
    o["domain_black"] = r.BlackWhite.DomainBlack;
    o["ext_proxies"] = modes.count(r.Port) ? modes[r.Port] : std::string();
    o["rules"] = config::ToJson(r.Rules);
    o["test_url"] = r.TestUrl;
    o["port_status"] = r.PortStatus;
    o["chrome_open_status"] = running.chrome.count(r.Port) ? 1 : 0;
    o["edge_open_status"] = running.edge.count(r.Port) ? 1 : 0;
    o["chrome_setting"] = r.ChromeSetting;
    o["edge_setting"] = r.EdgeSetting;
    rows.push_back(std::move(o));
  }
  return rows;
}

std::string ApplySignIn(const Request& request) {
  std::string userName = request.Form("userName");
  std::string session = request.Form("session");
  std::string accountId = config::Ports().Change([&](config::PortState& state) {
    // Another account's session is stored by the switch together with that account's ports: a
    // pass in between would push this account's list under the other account's session.
    if (userName.empty() || userName == state.document.Default.AccountId) StoreSession(state, session);
    return state.document.Default.AccountId;
  });
  if (userName.empty() || userName == accountId) return userName;
  if (auto ports = config::SwitchAccount(userName, session)) {
    engine::StartListeners(*ports);
  } else {
    config::Ports().Change([&session](config::PortState& state) { StoreSession(state, session); });
  }
  return userName;
}

Response AccountList(const Request& request) {
  std::string filter(text::Trim(request.Form("filter")));
  ApplySignIn(request);
  FetchMissing(request.Form("session"));
  std::string lang = request.HasForm("lang") ? request.Form("lang") : "en";
  bj::object data;
  data["list"] = PortTableRows(ListedRecords(AllRecords(), filter));
  data["columns"] = ListColumns(lang);
  runlog::Notice(runlog::LoggerLevel, "Get Proxy Port Lists");
  return JsonReturn(0, "OK", std::move(data));
}

Response AccountListDownload(const Request& request) {
  std::string filter(text::Trim(request.Form("filter")));
  // "ports" (comma-separated) narrows the export to the ports the user ticked.
  std::set<std::int64_t> only;
  for (const auto& piece : text::Split(request.Form("ports"), ",")) {
    if (std::int64_t port = text::IntOrZero(text::Trim(piece)); port > 0) only.insert(port);
  }
  CsvRows rows = {{"Internal name", "Username", "Password", "Server", "Port", "Status"}};
  for (const auto& r : ListedRecords(AllRecords(), filter)) {
    if (!only.empty() && !only.count(r.Port)) continue;
    rows.push_back({r.Name, r.Username, r.Password, r.Server, std::to_string(r.Port), r.Status});
  }
  Response reply = DownloadCsv("ProxyList", rows);
  console::Line("<nil>");
  return reply;
}

}  // namespace vostek::api
