// AES-256-GCM under a random key that only this user can read, kept outside the data folder.
// Stored in the key-file form (secret_form.hpp); a value in the Windows form is sealed here.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <optional>

#include "platform/paths.hpp"
#include "platform/protect.hpp"
#include "platform/secret_form.hpp"
#include "platform/console.hpp"

namespace vostek::platform {
namespace {

constexpr size_t kNonce = kKeyFileNonce, kTag = kKeyFileTag, kKey = 32;
using Key = std::array<unsigned char, kKey>;

bool ReadKey(const std::string& path, Key& key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, key.data(), key.size());
  ::close(fd);
  return n == static_cast<ssize_t>(key.size());
}

// The key is made once per user; O_EXCL makes concurrent first starts agree on one key.
std::optional<Key> LoadOrCreateKey() {
  std::string dir = UserConfigDir();
  std::string path = SecretKeyPath();
  Key key{};
  if (ReadKey(path, key)) return key;
  if (!MakeDirs(dir, 0700)) {
    console::Line("cannot create the folder for the secret key: " + dir);
    return std::nullopt;
  }
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (ReadKey(path, key)) return key;
    console::Line("cannot create the secret key file: " + path);
    return std::nullopt;
  }
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return std::nullopt;
  return key;
}

const std::optional<Key>& UserKey() {
  static std::once_flag once;
  static std::optional<Key> key;
  std::call_once(once, [] { key = LoadOrCreateKey(); });
  return key;
}

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::string Protect(const std::string& plain) {
  const auto& key = UserKey();
  // Without a key the value cannot be protected; writing it plain keeps the user's data.
  if (plain.empty() || !key) return plain;
  std::string body(kNonce + plain.size() + kTag, '\0');
  auto* out = reinterpret_cast<unsigned char*>(body.data());
  if (RAND_bytes(out, kNonce) != 1) return plain;
  CipherCtx c;
  int len = 0;
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key->data(), out) != 1 ||
      EVP_EncryptUpdate(c.ctx, out + kNonce, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(c.ctx, out + kNonce + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTag, out + kNonce + plain.size()) != 1) {
    return plain;
  }
  return InSecretForm(SecretForm::KeyFile, body);
}

std::string SecretKeyPath() { return UserConfigDir() + "/secret.key"; }

StoredSecret OpenSecret(const std::string& stored) {
  const SecretBlob blob = SecretFormOf(stored);
  if (blob.form == SecretForm::Plain) return {SecretState::Plain, stored};
  // From here the value is protected: if it does not open, it is sealed.
  const auto& key = UserKey();
  if (blob.form != SecretForm::KeyFile || !key) return {SecretState::Sealed, {}};
  const auto* in = reinterpret_cast<const unsigned char*>(blob.body.data());
  size_t n = blob.body.size() - kNonce - kTag;
  std::string plain(n, '\0');
  CipherCtx c;
  int len = 0;
  unsigned char tag[kTag];
  std::copy(in + kNonce + n, in + blob.body.size(), tag);
  if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key->data(), in) != 1 ||
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, in + kNonce,
                        static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1) {
    return {SecretState::Sealed, {}};
  }
  return {SecretState::Opened, std::move(plain)};
}

}  // namespace vostek::platform
