// The inspection port of a proxy port: an HTTP forward proxy that opens HTTPS (CONNECT) under a
// certificate made for the requested host, sends each exchange on through the proxy port itself
// (or directly, for URLs the port's rules keep off it) and captures it.
#pragma once
#include <cstdint>
#include <functional>

namespace vostek::inspect {

// Serves the inspection port on all local addresses until the returned function closes it (the
// proxy port is deleted). Prints "Failed to load certificate: …" when the signing CA is unusable
// (plain HTTP still works) and "Failed to start proxy: …" when the port cannot be opened, and
// then returns an empty function.
std::function<void()> StartInspectionProxy(std::int64_t inspectionPort, std::int64_t proxyPort);

// Makes every proxy port whose listener opens start its inspection port.
void InstallInspection();

}  // namespace vostek::inspect
