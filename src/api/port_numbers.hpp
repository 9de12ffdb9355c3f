// Port numbers of new ports: the account name inside an upstream user name, the free-port
// search, and the choice of a new port's inspection port.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vostek::api {

inline constexpr std::int64_t kFirstPort = 10000;
inline constexpr std::int64_t kFirstInspectionPort = 20000;
inline constexpr std::int64_t kInspectionOffset = 2000;
inline constexpr std::int64_t kLastPort = 65535;
inline constexpr const char* kNoFreePort = "No free port up to 65535";

// The account name: the first "-" token, or the token after the last "user" token.
std::string AccountNameOf(const std::string& username);

// Whether a port can be listened on; on false the reason is given. The default tries a real
// listener on every local address.
using PortProbe = std::function<bool(std::int64_t port, std::string& error)>;
bool ProbeListen(std::int64_t port, std::string& error);

struct PortSearch {
  std::optional<std::int64_t> port;  // nullopt: nothing free up to 65535
  std::vector<std::int64_t> busy;    // the numbers tried before, in order
};

// The first port from start upward that can be listened on; every failed try is printed.
// Numbers outside 1..65535 are never tried.
PortSearch FindAvailablePort(std::int64_t start, const PortProbe& probe = ProbeListen);

// An inspection port for a new proxy port: the preferred number when no other port's inspection
// proxy or proxy port uses it (and, with mustBeFree, it can be listened on), else the next such
// number above it (wrapping to 1024 after 65535). `taken` holds the numbers other ports use.
std::optional<std::int64_t> ChooseInspectionPort(std::int64_t preferred, std::int64_t port,
                                                 const std::set<std::int64_t>& taken, bool mustBeFree,
                                                 const PortProbe& probe = ProbeListen);

}  // namespace vostek::api
