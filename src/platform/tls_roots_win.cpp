#include "platform/tls_roots.hpp"

#include <windows.h>
#include <wincrypt.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace vostek::platform {

bool TrustSystemRoots(ssl_ctx_st* context) {
  // The "ROOT" store as the current user sees it: the machine's roots and the user's own.
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (!store) return false;
  X509_STORE* trusted = SSL_CTX_get_cert_store(context);
  int added = 0;
  for (PCCERT_CONTEXT cert = ::CertEnumCertificatesInStore(store, nullptr); cert;
       cert = ::CertEnumCertificatesInStore(store, cert)) {
    const unsigned char* der = cert->pbCertEncoded;
    X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
    if (!x509) continue;
    // A certificate already there (the same root in both stores) is no failure.
    if (X509_STORE_add_cert(trusted, x509) == 1) ++added;
    X509_free(x509);
  }
  ::CertCloseStore(store, 0);
  return added > 0;
}

bool CurlNeedsNativeRoots() { return true; }

}  // namespace vostek::platform
