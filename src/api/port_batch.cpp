#include "api/port_batch.hpp"

#include "engine/listener.hpp"

namespace vostek::api {

PortBatch::PortBatch(const config::PortState& state, std::optional<std::int64_t> start, const PortProbe& probe)
    : state_(state), probe_(probe) {
  for (const auto& [port, r] : state.records) {
    taken_.insert(port);
    taken_.insert(r.HttpPort != 0 ? r.HttpPort : port + kInspectionOffset);
  }
  std::int64_t highest = state.records.empty() ? 0 : state.records.rbegin()->first;
  cursor_ = start ? *start : (highest < kFirstPort ? kFirstPort : highest + 1);
}

std::optional<std::int64_t> PortBatch::InspectionFor(std::int64_t port, bool ownListener) {
  std::int64_t preferred = port + kInspectionOffset;
  if (preferred > kLastPort) preferred = port - kInspectionOffset;
  // Our own listener on the number already runs its inspection proxy on number + 2000.
  return ChooseInspectionPort(preferred, port, taken_, !ownListener, probe_);
}

std::optional<PortPair> PortBatch::Next() {
  for (; cursor_ >= 1 && cursor_ <= kLastPort; ++cursor_) {
    const std::int64_t p = cursor_;
    if (taken_.count(p) || engine::ListensOn(p)) continue;
    std::string error;
    if (!probe_(p, error)) continue;
    auto http = InspectionFor(p, false);
    if (!http) continue;
    taken_.insert(p);
    taken_.insert(*http);
    ++cursor_;
    return PortPair{p, *http};
  }
  return std::nullopt;
}

std::optional<PortPair> PortBatch::Take(std::int64_t port, std::string& reason) {
  const std::string number = std::to_string(port);
  if (state_.records.count(port)) {
    reason = "Local port " + number + " is already one of the manager's ports";
    return std::nullopt;
  }
  if (taken_.count(port)) {
    reason = "Local port " + number + " is already used by another port of the manager (or of this list)";
    return std::nullopt;
  }
  const bool own = engine::ListensOn(port);
  std::string error;
  if (!own && !probe_(port, error)) {
    reason = "Local port " + number + " is in use by another program";
    return std::nullopt;
  }
  auto http = InspectionFor(port, own);
  if (!http) {
    reason = "No free inspection port for local port " + number;
    return std::nullopt;
  }
  taken_.insert(port);
  taken_.insert(*http);
  return PortPair{port, *http};
}

}  // namespace vostek::api
