#include "platform/tls_roots.hpp"

#include <openssl/ssl.h>

namespace vostek::platform {

bool TrustSystemRoots(ssl_ctx_st* context) { return SSL_CTX_set_default_verify_paths(context) == 1; }

bool CurlNeedsNativeRoots() { return false; }

}  // namespace vostek::platform
