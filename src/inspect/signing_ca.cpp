#include "inspect/signing_ca.hpp"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "platform/write_file_atomically.hpp"
#include "platform/read_whole_file.hpp"
#include "util/fs_path.hpp"

namespace vostek::inspect {
namespace {

constexpr long kCaValidDays = 3650;

std::string DataFolder() { return platform::DocumentsDir() + "/VeldaManageProxy"; }

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

bool AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

struct Generated {
  std::string certPem;
  std::string keyPem;
};

Error Generate(Generated& out) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) return OpenSslError("cannot make the CA key");
  X509_set_version(cert.get(), 2);
  SetRandomSerial(cert.get());
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kCaValidDays * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vostek Proxy Manager"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Vostek Proxy Manager Inspection CA"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  // digitalSignature besides the CA uses, so that the root also passes a server-purpose check.
  bool ok = AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE") &&
            AddExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature") &&
            AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash") &&
            AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
  if (!ok || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return OpenSslError("cannot sign the CA certificate");
  std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
  if (PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
      PEM_write_bio_PKCS8PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return OpenSslError("cannot encode the CA");
  }
  out.certPem = BioText(certBio.get());
  out.keyPem = BioText(keyBio.get());
  return {};
}

SigningCaLoad Parse(const std::string& certPem, const std::string& keyPem) {
  auto ca = std::make_shared<SigningCa>();
  ca->certPem = certPem;
  {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())),
                                                  BIO_free);
    X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (!cert) return {.error = OpenSslError("no certificate in " + SigningCaCertPath())};
    ca->cert.reset(cert, X509_free);
  }
  {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())),
                                                  BIO_free);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (!key) return {.error = OpenSslError("no private key in " + SigningCaKeyPath())};
    ca->key.reset(key, EVP_PKEY_free);
  }
  if (X509_check_private_key(ca->cert.get(), ca->key.get()) != 1) {
    ERR_clear_error();
    return {.error = "the private key in " + SigningCaKeyPath() + " does not belong to the certificate in " +
                     SigningCaCertPath()};
  }
  return {.ca = std::move(ca)};
}

std::mutex caMutex;
std::shared_ptr<const SigningCa> loaded;
std::string loadedFrom;  // the certificate path the loaded pair came from

}  // namespace

void SetRandomSerial(X509* cert) {
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
}

std::string OpenSslError(const std::string& fallback) {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return fallback;
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return fallback + ": " + buf;
}

std::string SigningCaCertPath() { return DataFolder() + "/inspection-ca.pem"; }
std::string SigningCaKeyPath() { return DataFolder() + "/inspection-ca.key"; }

SigningCaLoad LoadSigningCa() {
  std::lock_guard lock(caMutex);
  std::string certPath = SigningCaCertPath(), keyPath = SigningCaKeyPath();
  if (loaded && loadedFrom == certPath) return {.ca = loaded};
  std::error_code ec;
  bool haveCert = std::filesystem::exists(PathOf(certPath), ec), haveKey = std::filesystem::exists(PathOf(keyPath), ec);
  std::string certPem, keyPem;
  if (!haveCert && !haveKey) {
    // First start: make the pair. An existing half pair is never overwritten: the user may
    // have installed that certificate, and only they can decide to replace it.
    Generated g;
    if (Error e = Generate(g)) return {.error = e};
    if (!platform::MakeDirs(DataFolder(), 0700)) {
      return {.error = "cannot create the data folder " + DataFolder() + ": " + platform::LastSystemError()};
    }
    if (Error e = ReplaceFileContent(keyPath, g.keyPem, 0600)) return {.error = e};
    if (Error e = ReplaceFileContent(certPath, g.certPem, 0644)) return {.error = e};
    certPem = std::move(g.certPem);
    keyPem = std::move(g.keyPem);
  } else {
    if (!ReadWholeFile(certPath, certPem)) return {.error = "open " + certPath + ": " + platform::LastSystemError()};
    if (!ReadWholeFile(keyPath, keyPem)) return {.error = "open " + keyPath + ": " + platform::LastSystemError()};
  }
  SigningCaLoad parsed = Parse(certPem, keyPem);
  loaded = parsed.ca;
  loadedFrom = certPath;
  return parsed;
}

}  // namespace vostek::inspect
