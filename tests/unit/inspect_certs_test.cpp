#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "api/check_cert.hpp"
#include "inspect/host_certs.hpp"
#include "inspect/signing_ca.hpp"
#include "test_env.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

class SigningCaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv(test::kHomeVariable)) oldHome = h;
    home = fs::temp_directory_path() / ("inspect-ca-" + std::to_string(std::random_device{}()));
    fs::create_directories(home);
    test::SetEnv(test::kHomeVariable, home.string());
  }
  void TearDown() override {
    test::SetEnv(test::kHomeVariable, oldHome);
    test::RemoveTempDir(home);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path home;
  std::string oldHome;
};

// Verifies a host certificate as a TLS client would, with the CA as the only root.
bool VerifiesFor(X509* leaf, X509* root, const std::string& host, bool isIp) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, root);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, nullptr);
  X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
  if (isIp) X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  else X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  bool ok = X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return ok;
}

}  // namespace

TEST_F(SigningCaTest, MadeOnceWithPrivateKeyFileAndReusedAfterwards) {
  auto load = inspect::LoadSigningCa();
  ASSERT_TRUE(load.ca) << load.error;
  auto ca = load.ca;
  ASSERT_TRUE(fs::exists(inspect::SigningCaKeyPath()));
  if (test::kPosixModes) {
    EXPECT_EQ(fs::status(inspect::SigningCaKeyPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  std::string keyPem = Read(inspect::SigningCaKeyPath());
  EXPECT_NE(keyPem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);  // PKCS#8
  EXPECT_EQ(Read(inspect::SigningCaCertPath()), ca->certPem);
  EXPECT_EQ(EVP_PKEY_get_base_id(ca->key.get()), EVP_PKEY_RSA);
  EXPECT_EQ(X509_check_ca(ca->cert.get()), 1);
  EXPECT_EQ(X509_check_issued(ca->cert.get(), ca->cert.get()), X509_V_OK);  // self-signed

  // The files are the truth: another HOME with the same files gives the same certificate.
  fs::path other = home / "copy";
  fs::create_directories(other / "Documents" / "VeldaManageProxy");
  fs::copy_file(inspect::SigningCaCertPath(), other / "Documents" / "VeldaManageProxy" / "inspection-ca.pem");
  fs::copy_file(inspect::SigningCaKeyPath(), other / "Documents" / "VeldaManageProxy" / "inspection-ca.key");
  test::SetEnv(test::kHomeVariable, other.string());
  auto again = inspect::LoadSigningCa();
  ASSERT_TRUE(again.ca) << again.error;
  EXPECT_EQ(again.ca->certPem, ca->certPem);
}

TEST_F(SigningCaTest, HalfPairOrDamagedFilesAreReportedNotReplaced) {
  fs::path dir = home / "Documents" / "VeldaManageProxy";
  fs::create_directories(dir);
  std::ofstream(dir / "inspection-ca.pem") << "not a certificate";
  auto load = inspect::LoadSigningCa();
  EXPECT_FALSE(load.ca);
  EXPECT_TRUE(load.error.Failed());
  EXPECT_EQ(Read((dir / "inspection-ca.pem").string()), "not a certificate");
  EXPECT_FALSE(fs::exists(dir / "inspection-ca.key"));
}

TEST_F(SigningCaTest, HostCertificatesVerifyForTheirHostAndAreCached) {
  auto load = inspect::LoadSigningCa();
  ASSERT_TRUE(load.ca) << load.error;
  auto ca = load.ca;
  inspect::HostCertificates certs(ca, 3);
  ASSERT_TRUE(certs.Ready());

  auto madeName = certs.For("Example.COM");
  ASSERT_TRUE(madeName.cert) << madeName.error;
  auto name = madeName.cert;
  EXPECT_TRUE(VerifiesFor(name.get(), ca->cert.get(), "example.com", false));
  EXPECT_FALSE(VerifiesFor(name.get(), ca->cert.get(), "other.example", false));
  EXPECT_EQ(certs.For("example.com").cert, name);  // cached, case does not matter

  auto madeIp = certs.For("127.0.0.1");
  ASSERT_TRUE(madeIp.cert) << madeIp.error;
  auto ip = madeIp.cert;
  EXPECT_TRUE(VerifiesFor(ip.get(), ca->cert.get(), "127.0.0.1", true));
  auto madeV6 = certs.For("::1");
  ASSERT_TRUE(madeV6.cert) << madeV6.error;
  auto v6 = madeV6.cert;
  EXPECT_TRUE(VerifiesFor(v6.get(), ca->cert.get(), "::1", true));

  // Every host shares the one leaf key.
  EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(name.get()), X509_get0_pubkey(ip.get())), 1);
  EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(name.get()), certs.LeafKey()), 1);

  EXPECT_EQ(certs.CachedCount(), 3u);
  ASSERT_TRUE(certs.For("fourth.example").cert);
  EXPECT_LE(certs.CachedCount(), 3u);  // bounded

  auto refused = certs.For("bad host\r\nX: y");
  EXPECT_FALSE(refused.cert);
  EXPECT_TRUE(refused.error.Failed());
}

TEST_F(SigningCaTest, CertificateCheckOutcomes) {
  auto load = inspect::LoadSigningCa();
  ASSERT_TRUE(load.ca) << load.error;
  auto ca = load.ca;
  fs::path store = home / "store";
  fs::create_directories(store);
  fs::path storeFile = home / "roots.pem";

  struct Case {
    std::string pem;
    std::string trustStore;
    std::string messagePrefix;
    bool trusted;
  } cases[] = {
      {"", store.string(), "failed to parse PEM block containing the certificate", false},
      {"hello", store.string(), "failed to parse PEM block containing the certificate", false},
      {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", store.string(),
       "failed to parse certificate: ", false},
      {ca->certPem, (home / "missing.pem").string(), "failed to load system root certificate pool: ", false},
      {ca->certPem, store.string(), "Fail", false},  // an empty trust store
      {ca->certPem, "", "Fail", false},              // the system's roots do not hold our CA
  };
  for (const auto& c : cases) {
    auto r = api::CheckCertificatePem(c.pem, c.trustStore);
    EXPECT_EQ(r.trusted, c.trusted) << c.messagePrefix;
    EXPECT_EQ(r.message.rfind(c.messagePrefix, 0), 0u) << r.message;
    if (c.messagePrefix == "Fail") {
      EXPECT_EQ(r.message, "Fail");
    }
  }
  std::ofstream(storeFile) << ca->certPem;
  auto trusted = api::CheckCertificatePem(ca->certPem, storeFile.string());
  EXPECT_TRUE(trusted.trusted);
  EXPECT_EQ(trusted.message, "OK");
}
