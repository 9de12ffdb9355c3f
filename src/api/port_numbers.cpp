#include "api/port_numbers.hpp"

#include "core/acceptor.hpp"
#include "core/runtime.hpp"
#include "platform/console.hpp"
#include "util/text.hpp"

namespace vostek::api {

std::string AccountNameOf(const std::string& username) {
  std::vector<std::string> tokens = text::Split(username, "-");
  std::string account = tokens.front();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == "user") account = i + 1 < tokens.size() ? tokens[i + 1] : std::string();
  }
  return account;
}

bool ProbeListen(std::int64_t port, std::string& error) {
  const std::string where = "listen tcp :" + std::to_string(port) + ": ";
  if (port < 1 || port > kLastPort) {
    error = where + "invalid port";
    return false;
  }
  // Opened as the port's own listener opens it, and closed again at once.
  boost::asio::ip::tcp::acceptor probe(core::Io());
  boost::system::error_code ec =
      core::OpenListening(probe, core::ListenScope::AllAddresses, static_cast<std::uint16_t>(port));
  if (!ec) return true;
  error = where + "bind: " + ec.message();
  return false;
}

PortSearch FindAvailablePort(std::int64_t start, const PortProbe& probe) {
  PortSearch result;
  for (std::int64_t p = std::max<std::int64_t>(start, 1); p <= kLastPort; ++p) {
    std::string error;
    if (probe(p, error)) {
      result.port = p;
      return result;
    }
    console::Line(error);
    result.busy.push_back(p);
  }
  return result;
}

std::optional<std::int64_t> ChooseInspectionPort(std::int64_t preferred, std::int64_t port,
                                                 const std::set<std::int64_t>& taken, bool mustBeFree,
                                                 const PortProbe& probe) {
  auto notTaken = [&](std::int64_t h) { return h >= 1 && h <= kLastPort && h != port && !taken.count(h); };
  auto free = [&](std::int64_t h) {
    std::string error;
    return probe(h, error);
  };
  if (notTaken(preferred) && (!mustBeFree || free(preferred))) return preferred;
  // Another port has it: take the next number that no port uses and that is free, above it
  // first, then from the first unprivileged port.
  std::int64_t above = std::max<std::int64_t>(preferred + 1, 1024);
  for (std::int64_t h = above; h <= kLastPort; ++h) {
    if (notTaken(h) && free(h)) return h;
  }
  for (std::int64_t h = 1024; h < std::min(above, kLastPort + 1); ++h) {
    if (notTaken(h) && free(h)) return h;
  }
  return std::nullopt;
}

}  // namespace vostek::api
