#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "platform/browser_trust.hpp"
#include "platform/file.hpp"
#include "platform/pem_blocks.hpp"
#include "platform/wide_text_win.hpp"
#include "util/text.hpp"

namespace vostek::platform {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The user's root store; read-only for a look. It shows the machine's roots too, which only an
// administrator may change.
HCERTSTORE OpenUserRoots(bool forChanges) {
  DWORD flags = CERT_SYSTEM_STORE_CURRENT_USER;
  if (!forChanges) flags |= CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG;
  return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, flags, L"ROOT");
}

// The DER bytes of the first certificate of the PEM text; empty when there is none.
std::string DerOf(const std::string& pem) {
  std::string der;
  const std::string body = PemBody(pem);
  if (body.empty() || !text::Base64Decode(body, der)) return {};
  return der;
}

bool SameContent(PCCERT_CONTEXT cert, const std::string& der) {
  return cert->cbCertEncoded == der.size() && std::memcmp(cert->pbCertEncoded, der.data(), der.size()) == 0;
}

std::string FriendlyName(PCCERT_CONTEXT cert) {
  DWORD size = 0;
  if (!::CertGetCertificateContextProperty(cert, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size) || size == 0) return {};
  std::wstring name(size / sizeof(wchar_t), L'\0');
  if (!::CertGetCertificateContextProperty(cert, CERT_FRIENDLY_NAME_PROP_ID, name.data(), &size)) return {};
  name.resize(::wcsnlen(name.c_str(), name.size()));
  return Narrow(name);
}

std::string ReadFile(const std::string& path) {
  File in = File::Open(path, OpenFor::Reading);
  std::string out;
  char buf[4096];
  for (std::int64_t n; (n = in.Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

std::string Declined(DWORD code, const std::string& what) {
  if (code == ERROR_CANCELLED || code == static_cast<DWORD>(SCARD_W_CANCELLED_BY_USER))
    return what + ": the confirmation was declined";
  return what + ": " + SystemErrorText(code);
}

// Removes the certificates under the nickname, except one with the content `keep`.
bool RemoveNamed(HCERTSTORE store, const std::string& nickname, const std::string& keep, std::string& error) {
  std::vector<PCCERT_CONTEXT> named;
  for (PCCERT_CONTEXT cert = ::CertEnumCertificatesInStore(store, nullptr); cert;
       cert = ::CertEnumCertificatesInStore(store, cert)) {
    if (FriendlyName(cert) == nickname && (keep.empty() || !SameContent(cert, keep)))
      named.push_back(::CertDuplicateCertificateContext(cert));
  }
  bool ok = true;
  for (PCCERT_CONTEXT cert : named) {
    // The call frees the context whatever its outcome.
    if (ok && !::CertDeleteCertificateFromStore(cert)) {
      error = Declined(::GetLastError(), "cannot remove the certificate from " + BrowserTrustStorePath());
      ok = false;
    } else if (!ok) {
      ::CertFreeCertificateContext(cert);
    }
  }
  return ok;
}

// Writes the store's changes out before it is closed: some implementations (Wine's) keep them
// in memory until asked.
void CloseChanged(HCERTSTORE store) {
  ::CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
  ::CertCloseStore(store, 0);
}

}  // namespace

std::string BrowserTrustStoreName() {
  return "the Windows certificate store of this user, Trusted Root Certification Authorities (" +
         BrowserTrustStorePath() + ")";
}

std::string BrowserTrustStorePath() { return "Cert:\\CurrentUser\\Root"; }

BrowserTrust BrowserTrustOf(const std::string& certPem) {
  BrowserTrust t;
  const std::string der = DerOf(certPem);
  if (der.empty()) return t;
  HCERTSTORE store = OpenUserRoots(false);
  if (!store) {
    t.error = "cannot open " + BrowserTrustStorePath() + ": " + SystemErrorText(::GetLastError());
    return t;
  }
  // Under whatever name: the certificate dialogs of Windows import it under one of their own.
  for (PCCERT_CONTEXT cert = ::CertEnumCertificatesInStore(store, nullptr); cert;
       cert = ::CertEnumCertificatesInStore(store, cert)) {
    if (SameContent(cert, der)) {
      t.trusted = true;
      ::CertFreeCertificateContext(cert);
      break;
    }
  }
  ::CertCloseStore(store, 0);
  return t;
}

bool TrustInBrowsers(const std::string& certFile, const std::string& nickname, std::string& error) {
  const std::string der = DerOf(ReadFile(certFile));
  if (der.empty()) {
    error = "cannot read a certificate from " + certFile;
    return false;
  }
  HCERTSTORE store = OpenUserRoots(true);
  if (!store) {
    error = "cannot open " + BrowserTrustStorePath() + ": " + SystemErrorText(::GetLastError());
    return false;
  }
  // Added before the older ones go: when the user declines, the store stays as it was.
  PCCERT_CONTEXT added = nullptr;
  bool ok = ::CertAddEncodedCertificateToStore(store, kEncoding, reinterpret_cast<const BYTE*>(der.data()),
                                               static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, &added);
  if (!ok) {
    error = Declined(::GetLastError(), "cannot add the certificate to " + BrowserTrustStorePath());
  } else {
    const std::wstring name = Wide(nickname);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)),
                         reinterpret_cast<BYTE*>(const_cast<wchar_t*>(name.c_str()))};
    ::CertSetCertificateContextProperty(added, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob);
    ::CertFreeCertificateContext(added);
    ok = RemoveNamed(store, nickname, der, error);
  }
  CloseChanged(store);
  return ok;
}

bool UntrustInBrowsers(const std::string& nickname, std::string& error) {
  HCERTSTORE store = OpenUserRoots(true);
  if (!store) {
    error = "cannot open " + BrowserTrustStorePath() + ": " + SystemErrorText(::GetLastError());
    return false;
  }
  const bool ok = RemoveNamed(store, nickname, {}, error);
  CloseChanged(store);
  return ok;
}

}  // namespace vostek::platform
