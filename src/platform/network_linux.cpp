#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/network.hpp"

namespace vostek::platform {

std::string GetInternalIp() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr) continue;
    in_addr v4{};
    if (a->ifa_addr->sa_family == AF_INET) {
      v4 = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto& v6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr;
      if (!IN6_IS_ADDR_V4MAPPED(&v6)) continue;
      std::memcpy(&v4, v6.s6_addr + 12, 4);
    } else {
      continue;
    }
    if ((ntohl(v4.s_addr) >> 24) == 127) continue;
    char buf[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &v4, buf, sizeof buf)) found = buf;
  }
  freeifaddrs(list);
  return found;
}

}  // namespace vostek::platform

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vostek::platform {

bool CanListen(long port, std::string& error) {
  if (port < 1 || port > 65535) {
    error = "listen tcp :" + std::to_string(port) + ": invalid port";
    return false;
  }
  auto attempt = [&](int family) -> int {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int one = 1, zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc;
    if (family == AF_INET6) {
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_any;
      a.sin6_port = htons(static_cast<uint16_t>(port));
      rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      a.sin_port = htons(static_cast<uint16_t>(port));
      rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc == 0) rc = ::listen(fd, 1);
    int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err;
  };
  int err = attempt(AF_INET6);
  // No IPv6 on this machine: the listener would be IPv4 only.
  if (err == EAFNOSUPPORT || err == EADDRNOTAVAIL) err = attempt(AF_INET);
  if (err == 0) return true;
  error = "listen tcp :" + std::to_string(port) + ": bind: " + std::strerror(err);
  return false;
}

}  // namespace vostek::platform
