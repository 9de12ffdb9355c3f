// The certificate store the browsers consult. On Linux, Chrome, Chromium and Edge trust the
// user's NSS database (~/.pki/nssdb), not OpenSSL's system store; its tool is certutil
// (Debian's libnss3-tools). On Windows they trust the system's root store: the user's own
// "Trusted Root Certification Authorities", where a certificate is named by its friendly name
// (Windows asks the user to confirm each addition and removal there). Every change here is made
// only on the user's request.
#pragma once
#include <string>

namespace vostek::platform {

// What the page shows as the store that was checked.
std::string BrowserTrustStoreName();
// The database folder: $HOME/.pki/nssdb (Windows: Cert:\CurrentUser\Root, as PowerShell names it).
std::string BrowserTrustStorePath();

struct BrowserTrust {
  bool trusted = false;  // the certificate is in the store, trusted to issue server certificates
  std::string error;     // why the store could not be read (no certutil, ...); empty otherwise
};

// Whether the store holds exactly this certificate (PEM), under whatever name, trusted as a
// certificate authority for web sites.
BrowserTrust BrowserTrustOf(const std::string& certPem);

// Imports the certificate file under the nickname as a trusted authority for web sites (making
// the database when the user has none yet; an older certificate under the same nickname is
// replaced). False with a message the user can act on.
bool TrustInBrowsers(const std::string& certFile, const std::string& nickname, std::string& error);

// Removes every certificate stored under the nickname. Nothing to remove is no failure.
bool UntrustInBrowsers(const std::string& nickname, std::string& error);

}  // namespace vostek::platform
