// The current monitoring client (the page connected to the monitoring WebSocket) as the use
// log sees it.
#pragma once

namespace vostek::monitor {

// True once any page has connected (the current client's Id is "m_proxy").
bool HasClient();
// The use log changed: the current client's writer sends the newest whole list. Records that
// arrive while a list waits replace it rather than pile up. Never waits.
void NotifyUseLogChanged();
// Drops what waits to be sent to the current client (the use log was emptied).
void DiscardPending();

}  // namespace vostek::monitor
