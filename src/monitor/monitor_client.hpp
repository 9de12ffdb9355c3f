// The current monitoring client (the page connected to the monitoring WebSocket) as the use
// log sees it.
#pragma once
#include <memory>
#include <mutex>
#include <string>

namespace vostek::monitor {

class MessageQueue;

// True once any page has connected (the current client's Id is "m_proxy").
bool HasClient();
// The use log changed: the current client's writer sends the newest whole list. Records that
// arrive while a list waits replace it rather than pile up. Never waits.
void NotifyUseLogChanged();
// Drops what waits to be sent to the current client (the use log was emptied).
void DiscardPending();

// ---- for the monitoring server ----

inline constexpr const char* webId = "m_proxy";

// Serialises installing a client, closing a client's connection and reading the current client.
std::mutex& ConnectionMutex();

// Makes the queue the current client's (Id "m_proxy"); the previous client is told it was
// replaced and keeps its own connection.
void InstallClient(std::shared_ptr<MessageQueue> queue);

}  // namespace vostek::monitor
