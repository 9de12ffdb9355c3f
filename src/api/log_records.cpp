#include "api/log_records.hpp"

#include <boost/json/object.hpp>

#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace bj = boost::json;

std::vector<ResLogData> ToResLogData(bj::array&& readBack) {
  std::vector<ResLogData> out;
  out.reserve(readBack.size());
  for (auto& v : readBack) {
    ResLogData r;
    if (auto* o = v.if_object()) {
      json::Read(*o, "rowIndex", r.RowIndex);
      json::Read(*o, "uuid", r.Uuid);
      json::Read(*o, "code", r.Code);
      json::Read(*o, "url", r.Url);
      json::Read(*o, "host", r.Host);
      json::Read(*o, "port", r.Port);
      json::Read(*o, "status", r.Status);
      json::Read(*o, "time", r.Time);
      json::Read(*o, "peer_proxy", r.PeerProxy);
      json::Read(*o, "use_protocol", r.UseProtocol);
      json::Read(*o, "troubleshooting", r.Troubleshooting);
      json::Read(*o, "use_time", r.UseTime);
      json::Read(*o, "bandwidth", r.Bandwidth);
      json::Read(*o, "flows", r.Flows);
      if (auto it = o->find("result"); it != o->end()) r.Result = std::move(it->value());
      json::Read(*o, "create_at", r.CreateAt);
    }
    out.push_back(std::move(r));
    v = nullptr;  // release the source record as we go: the log may be large
  }
  readBack.clear();
  return out;
}

std::string PortSelection(const std::string& port) {
  std::string p = text::ToLower(port);
  return (p == "all proxy ports" || p == "all") ? std::string() : p;
}

std::vector<ResLogData> filterLogs(std::vector<ResLogData> logs, const std::string& portIn,
                                   const std::string& filterIn, const std::string& cateIn,
                                   const std::string& address, const std::string& protocol) {
  const std::string port = text::ToLower(portIn);
  const std::string filter = text::ToLower(filterIn);
  std::string cate = text::ToLower(cateIn);
  if (cate == "all") cate.clear();

  std::vector<ResLogData> kept;
  std::string portText, urlText;
  for (auto& r : logs) {
    portText = std::to_string(r.Port);
    if (!port.empty() && !text::Contains(portText, port)) continue;
    if (!filter.empty() || !cate.empty()) urlText = text::ToLower(r.Url);
    if (!filter.empty() && !text::Contains(urlText, filter) && !text::Contains(portText, filter)) continue;
    if (!cate.empty() && !text::Contains(urlText, cate)) continue;
    if (!address.empty() && !text::Contains(r.Host, address)) continue;
    if (!protocol.empty() && !text::Contains(r.UseProtocol, protocol)) continue;
    kept.push_back(std::move(r));
  }
  return kept;
}

bj::object ToJson(ResLogData&& r) {
  bj::object o;
  o.reserve(16);
  o["rowIndex"] = r.RowIndex;
  o["uuid"] = r.Uuid;
  o["code"] = r.Code;
  o["url"] = r.Url;
  o["host"] = r.Host;
  o["port"] = r.Port;
  o["status"] = r.Status;
  o["time"] = r.Time;
  o["peer_proxy"] = r.PeerProxy;
  o["use_protocol"] = r.UseProtocol;
  o["troubleshooting"] = r.Troubleshooting;
  o["use_time"] = r.UseTime;
  o["bandwidth"] = r.Bandwidth;
  o["flows"] = r.Flows;
  o["result"] = std::move(r.Result);
  o["create_at"] = r.CreateAt;
  return o;
}

bj::value ListToJson(std::vector<ResLogData>&& list) {
  if (list.empty()) return nullptr;
  bj::array a;
  a.reserve(list.size());
  for (auto& r : list) a.emplace_back(ToJson(std::move(r)));
  list.clear();
  return a;
}

}  // namespace vostek::api
