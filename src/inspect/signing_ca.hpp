// The signing certificate authority of the inspection ports: an RSA key and a self-signed CA
// certificate, made on first use and kept in the data folder (certificate in PEM, key in PEM
// PKCS#8 readable by the user alone). Every inspection port of the process signs with it, and
// the certificate check tests the same certificate.
#pragma once
#include <openssl/x509.h>
#include <openssl/types.h>

#include <memory>
#include <string>

#include "util/error.hpp"

namespace vostek::inspect {

struct SigningCa {
  std::shared_ptr<X509> cert;
  std::shared_ptr<EVP_PKEY> key;
  std::string certPem;
};

std::string SigningCaCertPath();
std::string SigningCaKeyPath();

struct SigningCaLoad {
  std::shared_ptr<const SigningCa> ca{};  // null when the pair cannot be made or read
  Error error{};                          // why
};

// Loads the pair, making it first when neither file exists. Once loaded, the same pair is
// returned for the rest of the process.
SigningCaLoad LoadSigningCa();

// The text of OpenSSL's most recent error (and clears the queue).
std::string OpenSslError(const std::string& fallback);

// A random positive 128-bit serial number, as every certificate we sign gets.
void SetRandomSerial(X509* cert);

}  // namespace vostek::inspect
