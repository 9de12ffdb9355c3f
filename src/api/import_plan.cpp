#include "api/import_plan.hpp"

#include <algorithm>
#include <map>

#include "api/port_batch.hpp"
#include "config/session_id.hpp"

namespace vostek::api {
namespace {

// Two lines, or a line and a port, that would log in alike: the same port made twice.
std::string LoginKey(const std::string& server, const std::string& username, const std::string& password) {
  std::string key = server;
  key += '\0';
  key += username;
  key += '\0';
  key += password;
  return key;
}

// The name of an imported port: the CSV's name, else the line's user name, which tells ports that
// share one upstream server apart. The list and its CSV show a port without a name as its number
// less 9999; such a name read back stands for no name.
std::string NameOf(const ImportEntry& e) {
  const bool standIn = e.localPort && e.name == std::to_string(*e.localPort - 9999);
  return e.name.empty() || standIn ? e.username : e.name;
}

config::ProxyLists RecordOf(const ImportEntry& e, const std::string& host) {
  config::ProxyLists r;
  r.Host = host;
  r.Name = NameOf(e);
  r.User = AccountNameOf(e.username);
  r.Username = e.username;
  r.Password = e.password;
  r.Country = "Global";
  r.Sessid = config::SessionIdOf(e.username).value_or("");
  r.Server = e.server;
  r.ExtProxies = "0";
  r.ChromeSetting = 1;
  return r;
}

}  // namespace

ImportPlan PlanImport(const config::PortState& state, const std::vector<ImportLine>& lines,
                      std::optional<std::int64_t> start, const std::string& host, const PortProbe& probe) {
  ImportPlan plan;
  plan.lines = lines.size();
  std::map<std::string, std::int64_t> existing;
  for (const auto& [port, r] : state.records) existing.emplace(LoginKey(r.Server, r.Username, r.Password), port);
  std::map<std::string, std::size_t> seen;
  std::vector<const ImportLine*> taken;
  auto reject = [&plan](const ImportLine& l, std::string reason) {
    plan.rejects.push_back({l.line, l.text, std::move(reason)});
  };
  for (const ImportLine& l : lines) {
    if (l.kind == ImportLineKind::Skipped) {
      ++plan.skipped;
      continue;
    }
    if (l.kind == ImportLineKind::Rejected) {
      plan.rejects.push_back({l.line, l.text, l.reason});
      continue;
    }
    const std::string key = LoginKey(l.entry.server, l.entry.username, l.entry.password);
    if (auto it = existing.find(key); it != existing.end()) {
      reject(l, "Already on port " + std::to_string(it->second) + " (the same server, user name and password)");
    } else if (auto s = seen.find(key); s != seen.end()) {
      reject(l, "The same server, user name and password as line " + std::to_string(s->second));
    } else if (taken.size() >= kMaxImportPorts) {
      reject(l,
             "More than " + std::to_string(kMaxImportPorts) + " ports in one import: import the rest as another list");
    } else {
      seen.emplace(key, l.line);
      taken.push_back(&l);
    }
  }
  // Numbers the list asks for first, so that a port handed out freely never takes one of them.
  PortBatch batch(state, start, probe);
  std::vector<std::pair<const ImportLine*, PortPair>> placed;
  for (const ImportLine* l : taken) {
    if (!l->entry.localPort) continue;
    std::string reason;
    if (auto pair = batch.Take(*l->entry.localPort, reason)) {
      placed.emplace_back(l, *pair);
    } else {
      reject(*l, reason);
    }
  }
  for (const ImportLine* l : taken) {
    if (l->entry.localPort) continue;
    if (auto pair = batch.Next()) {
      placed.emplace_back(l, *pair);
    } else {
      reject(*l, "No free local port left up to 65535");
    }
  }
  for (const auto& [l, pair] : placed) {
    PlannedPort p{l->line, RecordOf(l->entry, host)};
    p.record.Port = pair.port;
    p.record.HttpPort = pair.httpPort;
    plan.ports.push_back(std::move(p));
  }
  std::sort(plan.ports.begin(), plan.ports.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  std::stable_sort(plan.rejects.begin(), plan.rejects.end(),
                   [](const auto& a, const auto& b) { return a.line < b.line; });
  return plan;
}

}  // namespace vostek::api
