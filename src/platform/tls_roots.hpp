// The certificate authorities the system trusts, for OpenSSL's checks of the sites the inspection
// proxy connects to.
#pragma once

struct ssl_ctx_st;  // OpenSSL's SSL_CTX

namespace vostek::platform {

// Makes the context trust the system's authorities: on Linux OpenSSL's own default paths (the
// distribution's bundle); on Windows, where OpenSSL has no such paths, the certificates of the
// system's root store (the machine's and the user's). False when none could be loaded.
bool TrustSystemRoots(ssl_ctx_st* context);

// Whether libcurl, built on OpenSSL, must be told to read the system's root store itself
// (CURLSSLOPT_NATIVE_CA): on Windows, where OpenSSL finds no authorities by itself; not on Linux,
// where its default bundle is the system's.
bool CurlNeedsNativeRoots();

}  // namespace vostek::platform
