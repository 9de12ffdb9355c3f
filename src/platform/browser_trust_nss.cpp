#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/browser_trust.hpp"
#include "platform/pem_blocks.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "util/text.hpp"

namespace vostek::platform {
namespace {

constexpr const char* kTool = "certutil";
constexpr const char* kMissingTool = "certutil was not found: install the package libnss3-tools";

std::string Database() { return "sql:" + BrowserTrustStorePath(); }

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Runs certutil; a program that cannot be started at all is reported as the missing package.
ProcessResult Certutil(std::vector<std::string> args) {
  args.insert(args.begin(), kTool);
  ProcessResult r = RunForOutput(args);
  if (!r.ok && r.pid == 0) r.error = kMissingTool;
  return r;
}

// A line of `certutil -L`: the nickname (which may hold blanks), blanks, and the trust fields
// "SSL,S/MIME,JAR/XPI" ("C,," or "CT,C,C"); none for the heading lines.
struct ListedCert {
  std::string nickname;
  std::string sslTrust;
};

std::optional<ListedCert> ListedLine(std::string_view line) {
  line = text::Trim(line);
  size_t blank = line.find_last_of(" \t");
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view flags = line.substr(blank + 1);
  if (std::count(flags.begin(), flags.end(), ',') != 2) return std::nullopt;
  std::string_view name = text::Trim(line.substr(0, blank));
  if (name.empty()) return std::nullopt;
  return ListedCert{std::string(name), std::string(flags.substr(0, flags.find(',')))};
}

bool TrustedForSites(const std::string& sslTrust) {
  return sslTrust.find('C') != std::string::npos || sslTrust.find('T') != std::string::npos;
}

// The SSL trust field of the nickname's line in `certutil -L` ("C,," → "C"); none when absent.
std::optional<std::string> SslTrustFlags(const std::string& listing, const std::string& nickname) {
  for (const auto& line : text::Split(listing, "\n")) {
    if (!text::StartsWith(line, nickname)) continue;
    std::string_view rest = text::Trim(std::string_view(line).substr(nickname.size()));
    // The nickname is followed by blanks and the three trust fields.
    if (rest.empty() || rest.find(' ') != std::string_view::npos) continue;
    return std::string(rest.substr(0, rest.find(',')));
  }
  return std::nullopt;
}

}  // namespace

std::string BrowserTrustStoreName() {
  return "the NSS certificate database of Chrome, Chromium and Edge (" + BrowserTrustStorePath() + ")";
}

std::string BrowserTrustStorePath() { return HomeDir() + "/.pki/nssdb"; }

BrowserTrust BrowserTrustOf(const std::string& certPem) {
  BrowserTrust t;
  if (!Exists(BrowserTrustStorePath() + "/cert9.db")) {
    // No database yet: nothing is trusted, which is no error; but say when the tool is missing.
    ProcessResult probe = Certutil({"-H"});
    if (probe.pid == 0) t.error = kMissingTool;
    return t;
  }
  ProcessResult list = Certutil({"-L", "-d", Database()});
  if (!list.ok) {
    t.error = list.error;
    return t;
  }
  const std::string want = PemBody(certPem);
  if (want.empty()) return t;
  // The certificate may be under any name: the browser's own certificate settings import it under
  // one of their choosing. Each authority trusted for web sites is compared by its content.
  std::vector<std::string> looked;
  for (const auto& line : text::Split(list.output, "\n")) {
    auto listed = ListedLine(line);
    if (!listed || !TrustedForSites(listed->sslTrust)) continue;
    if (std::find(looked.begin(), looked.end(), listed->nickname) != looked.end()) continue;
    looked.push_back(listed->nickname);
    ProcessResult stored = Certutil({"-L", "-d", Database(), "-n", listed->nickname, "-a"});
    if (!stored.ok) continue;  // a name certutil cannot look up again holds nothing to compare
    for (const auto& body : PemBodies(stored.output)) {
      if (body == want) {
        t.trusted = true;
        return t;
      }
    }
  }
  return t;
}

bool TrustInBrowsers(const std::string& certFile, const std::string& nickname, std::string& error) {
  std::string dir = BrowserTrustStorePath();
  if (!MakeDirs(dir, 0700)) {
    error = "cannot make the folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!Exists(dir + "/cert9.db")) {
    ProcessResult made = Certutil({"-N", "-d", Database(), "--empty-password"});
    if (!made.ok) {
      error = made.pid == 0 ? made.error : "cannot make the certificate database in " + dir + ": " + made.error;
      return false;
    }
  }
  if (!UntrustInBrowsers(nickname, error)) return false;
  ProcessResult added = Certutil({"-A", "-d", Database(), "-n", nickname, "-t", "C,,", "-i", certFile});
  if (!added.ok) {
    error = added.pid == 0 ? added.error : "cannot add the certificate to " + dir + ": " + added.error;
    return false;
  }
  return true;
}

bool UntrustInBrowsers(const std::string& nickname, std::string& error) {
  if (!Exists(BrowserTrustStorePath() + "/cert9.db")) return true;
  ProcessResult list = Certutil({"-L", "-d", Database()});
  if (!list.ok) {
    error = list.error;
    return false;
  }
  // Several certificates may share the nickname (a CA made again); each -D removes one.
  for (int i = 0; i < 16 && SslTrustFlags(list.output, nickname); ++i) {
    ProcessResult removed = Certutil({"-D", "-d", Database(), "-n", nickname});
    if (!removed.ok) {
      error = "cannot remove the certificate from " + BrowserTrustStorePath() + ": " + removed.error;
      return false;
    }
    list = Certutil({"-L", "-d", Database()});
    if (!list.ok) break;
  }
  return true;
}

}  // namespace vostek::platform
