// Which clients the proxy and inspection ports take: those of this computer only, or any on the
// local network (the client address lists then decide). The choice is the user's, kept in the
// user's settings file; without one, a user who has set a client list meant other machines to
// use the ports, and everyone else gets the safe choice. Read at every accept, so a change applies
// to the next connection without a restart.
#pragma once
#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vostek::core {

enum class ClientScope { ThisComputer, LocalNetwork };

// The key in the user's settings file and its two values.
inline constexpr const char* kClientScopeKey = "accept_clients";
inline constexpr const char* kThisComputer = "this_computer";
inline constexpr const char* kLocalNetwork = "local_network";

std::string ClientScopeName(ClientScope scope);
std::optional<ClientScope> ParseClientScope(std::string_view name);

// The user's stored choice; nullopt when there is none (or the file holds no valid one).
std::optional<ClientScope> ChosenClientScope();
// Stores the choice in the user's settings file and applies it at once.
[[nodiscard]] Error ChooseClientScope(ClientScope scope);

// Whether any client address list is set (told by the port store on every change): the scope
// that applies without a stored choice follows it.
void SetClientListsPresent(bool present);

// The scope in force: the stored choice, else local network when a client list is set, else this
// computer only.
ClientScope CurrentClientScope();

// 127.0.0.0/8, ::1, and 127.0.0.0/8 written as an IPv4-mapped IPv6 address (a dual-stack socket
// shows IPv4 clients so).
bool IsThisComputer(const boost::asio::ip::address& address);

// Whether a client from this address may use the ports now.
bool ClientInScope(const boost::asio::ip::address& address);

}  // namespace vostek::core
