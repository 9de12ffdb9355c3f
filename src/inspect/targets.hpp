// Where an exchange of an inspection port goes: the site (scheme, host, port) taken from the
// proxy request, and the way there (through the proxy port, directly, or through the proxy that
// the environment names).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vostek::inspect {

struct Origin {
  std::string scheme;  // "http" or "https"
  std::string host;    // name or address, IPv6 without brackets
  std::uint16_t port = 0;

  // host[:port] as a Host header or CONNECT target has it; the scheme's default port is left out
  // unless withDefaultPort.
  std::string Authority(bool withDefaultPort = false) const;
  // scheme://authority + path
  std::string Url(std::string_view path) const;
};

// An absolute-form request target ("http://host[:port]/path?query"). Returns the site and the
// origin-form path ("/" when the URL has none); nullopt for anything else.
std::optional<Origin> ParseAbsoluteTarget(std::string_view target, std::string& path);

// A CONNECT target "host:port" or "[v6]:port" (port required, 1..65535).
std::optional<Origin> ParseConnectTarget(std::string_view target);

struct Route {
  enum class Kind { Direct, ProxyPort, EnvProxy };
  Kind kind = Kind::Direct;
  std::string proxyHost;
  std::uint16_t proxyPort = 0;
  std::string proxyAuthorization;  // the proxy port's pass, or "Basic …" from the proxy URL's user info
  std::string portState;           // through the proxy port: the state of the port it was chosen for
  std::string error;               // the environment names a proxy that cannot be used

  // Through the proxy port on 127.0.0.1 with this process's inspection pass. Connections made
  // for one state of the port are not reused for another (see PortGate).
  static Route ThroughProxyPort(std::int64_t port, const std::string& portState);
  // Connections of routes with equal keys are interchangeable. For the proxy port the key is
  // "port 127.0.0.1:<port> <state>".
  std::string Key() const;
};

// Environment proxy settings as Go-style clients read them: HTTP_PROXY / HTTPS_PROXY by the
// site's scheme (upper case first, then lower case), NO_PROXY exemptions, and never a proxy for
// localhost or loopback addresses.
struct ProxyEnvironment {
  std::string httpProxy;
  std::string httpsProxy;
  std::string noProxy;

  static ProxyEnvironment FromProcess();
  Route RouteFor(const Origin& site) const;
};

}  // namespace vostek::inspect
