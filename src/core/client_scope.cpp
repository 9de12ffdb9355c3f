#include "core/client_scope.hpp"

#include <atomic>
#include <boost/json/string.hpp>
#include <mutex>

#include "core/user_settings.hpp"

namespace vostek::core {
namespace {

// What the settings file holds: read once, then kept here as the user changes it.
enum Stored : int { kNotRead, kNone, kStoredThisComputer, kStoredLocalNetwork };
std::atomic<int> stored{kNotRead};
std::once_flag readOnce;
std::atomic<bool> listsPresent{false};

int StoredValue(std::optional<ClientScope> scope) {
  if (!scope) return kNone;
  return *scope == ClientScope::ThisComputer ? kStoredThisComputer : kStoredLocalNetwork;
}

int StoredChoice() {
  std::call_once(readOnce, [] {
    std::optional<ClientScope> scope;
    const boost::json::object settings = ReadUserSettings();
    if (const auto* v = settings.if_contains(kClientScopeKey); v && v->is_string())
      scope = ParseClientScope(std::string_view(v->get_string()));
    int expected = kNotRead;
    stored.compare_exchange_strong(expected, StoredValue(scope));
  });
  return stored.load(std::memory_order_relaxed);
}

}  // namespace

std::string ClientScopeName(ClientScope scope) {
  return scope == ClientScope::ThisComputer ? kThisComputer : kLocalNetwork;
}

std::optional<ClientScope> ParseClientScope(std::string_view name) {
  if (name == kThisComputer) return ClientScope::ThisComputer;
  if (name == kLocalNetwork) return ClientScope::LocalNetwork;
  return std::nullopt;
}

std::optional<ClientScope> ChosenClientScope() {
  switch (StoredChoice()) {
    case kStoredThisComputer: return ClientScope::ThisComputer;
    case kStoredLocalNetwork: return ClientScope::LocalNetwork;
    default: return std::nullopt;
  }
}

Error ChooseClientScope(ClientScope scope) {
  StoredChoice();  // a later first read must not overwrite this choice
  if (Error e = SaveUserSetting(kClientScopeKey, boost::json::string(ClientScopeName(scope)))) return e;
  stored = StoredValue(scope);
  return {};
}

void SetClientListsPresent(bool present) { listsPresent.store(present, std::memory_order_relaxed); }

ClientScope CurrentClientScope() {
  if (auto chosen = ChosenClientScope()) return *chosen;
  return listsPresent.load(std::memory_order_relaxed) ? ClientScope::LocalNetwork : ClientScope::ThisComputer;
}

bool IsThisComputer(const boost::asio::ip::address& address) {
  if (address.is_v4()) return (address.to_v4().to_uint() >> 24) == 127;
  const auto v6 = address.to_v6();
  if (v6.is_loopback()) return true;
  return v6.is_v4_mapped() && (boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_uint() >> 24) == 127;
}

bool ClientInScope(const boost::asio::ip::address& address) {
  return CurrentClientScope() == ClientScope::LocalNetwork || IsThisComputer(address);
}

}  // namespace vostek::core
