#include "api/import_ports.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "api/import_plan.hpp"
#include "api/open_file_budget.hpp"
#include "api/port_copies.hpp"
#include "config/account_service.hpp"
#include "config/save.hpp"
#include "engine/listener.hpp"
#include "platform/network.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace bj = boost::json;
namespace {

// Rows of each kind an answer carries; the counts cover them all. A list of 50,000 lines is
// judged whole on the server and the page gets a table it can draw at once.
constexpr std::size_t kShownRows = 500;

// A field of the form, else of the query: the page sends a chosen file's bytes as the body
// ("text/plain", no byte changed or encoded) and the other fields in the query.
std::string FieldOf(const Request& req, const std::string& name) {
  return req.HasForm(name) ? req.Form(name) : req.Query(name);
}

std::string ListOf(const Request& req) {
  if (req.HasForm("text")) return req.Form("text");
  if (text::StartsWith(text::ToLower(req.Header("content-type")), "text/plain")) return req.body;
  return std::string();
}

struct ImportAsk {
  std::vector<ImportLine> lines;
  std::optional<std::int64_t> start;
};

// The list and the start port, or the answer that refuses them.
std::optional<Response> ReadAsk(const Request& req, ImportAsk& ask) {
  const std::string list = ListOf(req);
  if (text::Trim(list).empty()) return JsonReturn(-1, "The list is empty: paste it or choose a file");
  const std::string start(text::Trim(FieldOf(req, "start")));
  if (!start.empty()) {
    std::int64_t n = 0;
    if (!text::ParseInt(start, n) || n < 1 || n > kLastPort) {
      return JsonReturn(-1, "The first local port must be a number from 1 to 65535");
    }
    ask.start = n;
  }
  if (CountImportLines(list) > kMaxImportLines) {
    return JsonReturn(-1, "The list has more than " + std::to_string(kMaxImportLines) + " lines: import it in parts");
  }
  ask.lines = ParseImportText(list);
  return std::nullopt;
}

bj::object PlanJson(const ImportPlan& plan) {
  bj::array ports;
  for (std::size_t i = 0; i < plan.ports.size() && i < kShownRows; ++i) {
    const config::ProxyLists& r = plan.ports[i].record;
    ports.push_back(bj::object{{"line", plan.ports[i].line},
                               {"port", r.Port},
                               {"http_port", r.HttpPort},
                               {"name", r.Name},
                               {"server", r.Server},
                               {"username", r.Username},
                               {"password", r.Password}});
  }
  bj::array rejects;
  for (std::size_t i = 0; i < plan.rejects.size() && i < kShownRows; ++i) {
    const ImportReject& r = plan.rejects[i];
    rejects.push_back(bj::object{{"line", r.line}, {"text", r.text}, {"reason", r.reason}});
  }
  std::int64_t low = 0, high = 0;
  for (const PlannedPort& p : plan.ports) {
    low = low ? std::min(low, p.record.Port) : p.record.Port;
    high = std::max(high, p.record.Port);
  }
  return bj::object{{"lines", plan.lines},
                    {"low_port", low},
                    {"high_port", high},
                    {"accepted", plan.ports.size()},
                    {"rejected", plan.rejects.size()},
                    {"skipped", plan.skipped},
                    {"shown", kShownRows},
                    {"ports", std::move(ports)},
                    {"rejects", std::move(rejects)}};
}

}  // namespace

Response ImportPreview(const Request& req) {
  ImportAsk ask;
  if (auto refused = ReadAsk(req, ask)) return *refused;
  const std::string host = platform::GetInternalIp();
  std::string refusal;
  ImportPlan plan = config::Ports().Read([&](const config::PortState& state) {
    ImportPlan p = PlanImport(state, ask.lines, ask.start, host);
    refusal = RefusalBeyondOpenFiles(state, p.ports.size());
    return p;
  });
  if (!refusal.empty()) return JsonReturn(-1, refusal, PlanJson(plan));
  return JsonReturn(0, "OK", PlanJson(plan));
}

Response ImportApply(const Request& req) {
  ImportAsk ask;
  if (auto refused = ReadAsk(req, ask)) return *refused;
  std::optional<std::int64_t> expect;
  if (!FieldOf(req, "expect").empty()) expect = text::IntOrZero(FieldOf(req, "expect"));
  const std::string host = platform::GetInternalIp();
  enum class Outcome { Made, Nothing, Changed, BeyondOpenFiles };
  ImportPlan plan;
  config::FormFields push;
  std::string refusal;
  // One change: every port of the plan is stored, or none is.
  const Outcome outcome = config::Ports().Change([&](config::PortState& state) {
    plan = PlanImport(state, ask.lines, ask.start, host);
    if (expect && static_cast<std::int64_t>(plan.ports.size()) != *expect) return Outcome::Changed;
    if (plan.ports.empty()) return Outcome::Nothing;
    refusal = RefusalBeyondOpenFiles(state, plan.ports.size());
    if (!refusal.empty()) return Outcome::BeyondOpenFiles;
    for (const PlannedPort& p : plan.ports) {
      state.records[p.record.Port] = p.record;
      state.chrome[p.record.Port] = DefaultChromeSetting(p.record.Port);
    }
    state.document.ProxyListsKnown = true;
    push = {{"session", FieldOf(req, "session")}, {"proxy_lists", config::EncodePortMap(state.records)}};
    return Outcome::Made;
  });
  if (outcome == Outcome::Changed) {
    return JsonReturn(-1,
                      "The ports changed since the preview: this list would now make " +
                          std::to_string(plan.ports.size()) + " ports, not " + std::to_string(*expect) +
                          ". Nothing was made; preview it again.",
                      PlanJson(plan));
  }
  if (outcome == Outcome::BeyondOpenFiles) return JsonReturn(-1, refusal, PlanJson(plan));
  if (outcome == Outcome::Nothing) return JsonReturn(-1, "No line of the list can be made into a port", PlanJson(plan));
  config::PushInBackground(std::move(push));
  for (const PlannedPort& p : plan.ports) engine::StartPortListener(p.record.HttpPort, p.record.Port);
  return JsonReturn(0, "OK", PlanJson(plan));
}

}  // namespace vostek::api
