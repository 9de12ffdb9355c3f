#include "inspect/host_certs.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>

#include "util/text.hpp"

namespace vostek::inspect {
namespace {

constexpr long kLeafValidDays = 365;

bool IsIpAddress(const std::string& host) {
  ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
  if (!ip) return false;
  ASN1_OCTET_STRING_free(ip);
  return true;
}

bool AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A host name fit for a certificate: letters, digits, '-', '.', '_' and '*' only.
bool IsPlainHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*'; });
}

}  // namespace

HostCertificates::HostCertificates(std::shared_ptr<const SigningCa> ca, std::size_t maxHosts)
    : ca_(std::move(ca)), maxHosts_(maxHosts) {
  // An EC key makes each client handshake cheap; it is signed by the RSA CA like any leaf.
  if (EVP_PKEY* key = EVP_EC_gen("P-256")) leafKey_.reset(key, EVP_PKEY_free);
}

std::size_t HostCertificates::CachedCount() const {
  std::lock_guard lock(mutex_);
  return byHost_.size();
}

HostCertificate HostCertificates::For(const std::string& rawHost) {
  std::string host = text::ToLower(rawHost);
  {
    std::lock_guard lock(mutex_);
    if (auto it = byHost_.find(host); it != byHost_.end()) return {.cert = it->second};
  }
  // Made outside the lock; two first requests for one host may both sign, and one copy wins.
  HostCertificate made = Make(host);
  if (!made.cert) return made;
  std::lock_guard lock(mutex_);
  // A client naming endless hosts must not grow the cache without bound.
  if (byHost_.size() >= maxHosts_) byHost_.clear();
  auto [it, inserted] = byHost_.emplace(host, made.cert);
  return {.cert = it->second};
}

HostCertificate HostCertificates::Make(const std::string& host) const {
  if (!Ready()) return {.error = "no leaf key"};
  bool ip = IsIpAddress(host);
  if (!ip && !IsPlainHostName(host)) return {.error = "cannot make a certificate for the host \"" + host + "\""};
  std::shared_ptr<X509> cert(X509_new(), X509_free);
  if (!cert) return {.error = OpenSslError("cannot make a certificate")};
  X509_set_version(cert.get(), 2);
  SetRandomSerial(cert.get());
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kLeafValidDays * 24 * 3600);
  // Never outlive the CA: a leaf valid past its issuer fails verification.
  if (ASN1_TIME_compare(X509_get0_notAfter(ca_->cert.get()), X509_get0_notAfter(cert.get())) < 0)
    X509_set1_notAfter(cert.get(), X509_get0_notAfter(ca_->cert.get()));
  X509_NAME* name = X509_get_subject_name(cert.get());
  std::string cn = host.substr(0, 64);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_->cert.get()));
  X509_set_pubkey(cert.get(), leafKey_.get());
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, ca_->cert.get(), cert.get(), nullptr, nullptr, 0);
  bool ok = AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") &&
            AddExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
            AddExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth") &&
            AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid") &&
            AddExtension(cert.get(), &ctx, NID_subject_alt_name, (ip ? "IP:" : "DNS:") + host);
  if (!ok || X509_sign(cert.get(), ca_->key.get(), EVP_sha256()) <= 0) {
    return {.error = OpenSslError("cannot sign the certificate for " + host)};
  }
  return {.cert = std::move(cert)};
}

}  // namespace vostek::inspect
