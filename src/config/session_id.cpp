#include "config/session_id.hpp"

#include <openssl/rand.h>

#include <random>
#include <vector>

#include "util/text.hpp"

namespace vostek::config {
namespace {

constexpr const char* kSessionKey = "session";

// Index of the last "session" token; npos when there is none.
size_t LastSessionToken(const std::vector<std::string>& tokens) {
  size_t found = std::string::npos;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == kSessionKey) found = i;
  }
  return found;
}

}  // namespace

std::optional<std::string> SessionIdOf(const std::string& username) {
  std::vector<std::string> tokens = text::Split(username, "-");
  size_t at = LastSessionToken(tokens);
  if (at == std::string::npos) return std::nullopt;
  return at + 1 < tokens.size() ? tokens[at + 1] : std::string();
}

std::string WithSessionId(const std::string& username, const std::string& id) {
  std::vector<std::string> tokens = text::Split(username, "-");
  size_t at = LastSessionToken(tokens);
  if (at == std::string::npos) return username + "-" + kSessionKey + "-" + id;
  if (at + 1 < tokens.size()) {
    tokens[at + 1] = id;
  } else {
    tokens.push_back(id);
  }
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i) out += '-';
    out += tokens[i];
  }
  return out;
}

std::string NewSessionId() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kLength = 12;
  unsigned char bytes[kLength];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    thread_local std::mt19937_64 gen{std::random_device{}()};
    for (auto& b : bytes) b = static_cast<unsigned char>(gen());
  }
  std::string id;
  // The slight lean of b % 36 towards the first letters does not matter for an id that only has
  // to differ from the others.
  for (unsigned char b : bytes) id += kAlphabet[b % 36];
  return id;
}

bool HasStickySession(const ProxyLists& record) {
  return !record.SessTime.empty() || SessionIdOf(record.Username).has_value();
}

std::string RenewSession(ProxyLists& record) {
  std::string id = NewSessionId();
  record.Username = WithSessionId(record.Username, id);
  record.Sessid = id;
  record.SessionRenewedAt = std::chrono::steady_clock::now();
  return id;
}

}  // namespace vostek::config
