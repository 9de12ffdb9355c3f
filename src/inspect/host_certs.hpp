// Certificates shown to inspection clients, one per host, signed by the signing CA. All hosts
// share one leaf key, so a new host costs one signature and a known host nothing.
#pragma once
#include <openssl/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "inspect/signing_ca.hpp"

namespace vostek::inspect {

struct HostCertificate {
  std::shared_ptr<X509> cert{};  // null when it cannot be made
  Error error{};                 // why
};

class HostCertificates {
 public:
  // Makes the shared leaf key; check Ready() afterwards.
  explicit HostCertificates(std::shared_ptr<const SigningCa> ca, std::size_t maxHosts = 10000);

  bool Ready() const { return leafKey_ != nullptr; }
  EVP_PKEY* LeafKey() const { return leafKey_.get(); }
  const SigningCa& Ca() const { return *ca_; }

  // The certificate for a host name or IP address (without port or brackets), made on first
  // use.
  HostCertificate For(const std::string& host);

  std::size_t CachedCount() const;

 private:
  HostCertificate Make(const std::string& host) const;

  std::shared_ptr<const SigningCa> ca_;
  std::shared_ptr<EVP_PKEY> leafKey_;
  std::size_t maxHosts_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<X509>> byHost_;
};

}  // namespace vostek::inspect
