#include "api/har_export.hpp"

#include <boost/json/object.hpp>
#include <memory>

#include "config/port_store.hpp"
#include "inspect/exchange_store.hpp"
#include "inspect/har.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

std::string Field(const Request& req, const char* name) {
  std::string v(text::Trim(req.Form(name)));
  return v.empty() ? std::string(text::Trim(req.Query(name))) : v;
}

// An empty text is 0 (no bound); anything else must be a whole number of at least 0.
bool ReadBound(const std::string& text, std::int64_t& out) {
  out = 0;
  if (text.empty()) return true;
  return text::ParseInt(text, out) && out >= 0;
}

// What one piece of the download holds before it is sent: a piece is this much and at most one
// more entry, whatever the size of the store.
constexpr std::size_t kPieceBytes = 256 * 1024;

// The archive written as the store is read.
struct HarStream {
  inspect::ExchangeReader reader;
  std::string creatorVersion;
  bool started = false;
  bool any = false;

  bool Produce(std::string& out) {
    if (!started) inspect::AppendHarStart(out, creatorVersion);
    started = true;
    while (out.size() < kPieceBytes) {
      auto exchange = reader.Next();
      if (!exchange) {
        inspect::AppendHarEnd(out);
        return false;
      }
      inspect::AppendHarEntry(out, *exchange, !any);
      any = true;
    }
    return true;
  }
};

}  // namespace

Response HarDownload(const Request& req) {
  std::string portText = text::ToLower(Field(req, "port"));
  std::int64_t port = 0;
  if (!portText.empty() && portText != "all" && portText != "all proxy ports" &&
      !(text::ParseInt(portText, port) && port > 0 && port <= 65535))
    return JsonReturn(-1, "port must be a port number, or empty or all for every port");
  std::int64_t from = 0, to = 0;
  if (!ReadBound(Field(req, "from"), from) || !ReadBound(Field(req, "to"), to))
    return JsonReturn(-1, "from and to must be times in milliseconds since 1970 (UTC), or empty");
  if (from != 0 && to != 0 && from > to) return JsonReturn(-1, "from must not be later than to");

  std::string version =
      config::Ports().Read([](const config::PortState& state) { return state.document.Default.Version; });
  auto stream = std::make_shared<HarStream>(HarStream{inspect::OpenExchangeReader(port, from, to), version});
  std::string name = port ? "port_" + std::to_string(port) + "_exchanges.har" : "inspected_exchanges.har";
  return StreamedDownload(name, "application/json", [stream](std::string& out) { return stream->Produce(out); });
}

Response HarExchange(const Request& req) {
  std::string id(text::Trim(req.Form("id")));
  if (id.empty()) return JsonReturn(-1, "id is required: the record id of an exchange");
  auto exchange = inspect::FindExchange(id);
  if (!exchange) {
    return JsonReturn(-1, "No captured exchange has the id " + id +
                              ": only exchanges of the inspection ports are kept, and the oldest leave the store");
  }
  boost::json::object o;
  o["id"] = exchange->Id;
  o["port"] = exchange->Pair.Port;
  o["entry"] = inspect::HarEntry(*exchange);
  return JsonReturn(0, "OK", std::move(o));
}

}  // namespace vostek::api
