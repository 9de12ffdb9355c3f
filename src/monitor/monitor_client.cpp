#include "monitor/monitor_client.hpp"

// Until the monitoring WebSocket is served, no page can connect.
namespace vostek::monitor {

bool HasClient() { return false; }
void NotifyUseLogChanged() {}
void DiscardPending() {}

}  // namespace vostek::monitor
