#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/browser_lookup.hpp"
#include "util/text.hpp"

namespace vostek::platform {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string Head(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

std::string Dirname(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Unquote(std::string_view v) {
  v = text::Trim(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// $NAME and ${NAME} replaced by the values known so far; unknown ones by nothing.
std::string Expand(const std::string& s, const std::map<std::string, std::string>& vars) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '$' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    size_t start = i + 1;
    bool braced = s[start] == '{';
    if (braced) ++start;
    size_t end = start;
    while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
    if (end == start) {
      out += s[i];
      continue;
    }
    std::string name = s.substr(start, end - start);
    if (braced) {
      size_t close = s.find('}', end);
      if (close == std::string::npos) {
        out += s[i];
        continue;
      }
      end = close + 1;
    }
    if (auto it = vars.find(name); it != vars.end()) out += it->second;
    i = end - 1;
  }
  return out;
}

// The executable a launcher script starts: the first absolute path on an "exec" line (or a line
// that starts with a path) that is an executable file other than a shell.
std::string ExecutableInScript(const std::string& script) {
  std::ifstream in(script);
  std::map<std::string, std::string> vars;
  std::string line;
  std::string folder = Dirname(script);
  std::vector<std::string> execs, others;
  while (std::getline(in, line)) {
    std::string_view l = text::Trim(line);
    if (l.empty() || l[0] == '#') continue;
    if (text::StartsWith(l, "export ")) l = text::Trim(l.substr(7));
    size_t eq = l.find('=');
    bool assignment = eq != std::string_view::npos && eq > 0;
    for (size_t k = 0; assignment && k < eq; ++k) {
      if (!(std::isalnum(static_cast<unsigned char>(l[k])) || l[k] == '_')) assignment = false;
    }
    if (assignment) {
      std::string value(l.substr(eq + 1));
      if (text::Contains(value, "$(") || text::Contains(value, "`")) {
        // HERE=$(dirname "$(readlink -f "$0")") and the like: the script's own folder.
        if (text::Contains(value, "dirname")) vars[std::string(l.substr(0, eq))] = folder;
      } else {
        vars[std::string(l.substr(0, eq))] = Unquote(Expand(value, vars));
      }
      continue;
    }
    std::string expanded = Expand(std::string(l), vars);
    std::istringstream words(expanded);
    std::string word;
    bool first = true;
    bool execLine = false;
    while (words >> word) {
      word = Unquote(word);
      if (first && word == "exec") {
        execLine = true;
        first = false;
        continue;
      }
      bool command = first || execLine;
      first = false;
      if (!command) break;
      if (!word.empty() && word[0] == '/') (execLine ? execs : others).push_back(word);
      if (execLine && word == "-a") {
        words >> word;  // exec -a NAME PROGRAM …
        continue;
      }
      if (execLine && word.rfind('-', 0) == 0) continue;
      break;
    }
  }
  execs.insert(execs.end(), others.begin(), others.end());
  for (const auto& c : execs) {
    std::string real = RealPath(c);
    if (real.empty() || !IsExecutableFile(real) || real == RealPath(script)) continue;
    std::string base = real.substr(real.find_last_of('/') + 1);
    if (base == "sh" || base == "bash" || base == "dash" || base == "env") continue;
    return real;
  }
  return {};
}

}  // namespace

bool ResolveExecutable(const std::string& path, std::string& real, std::string& error) {
  std::string current = RealPath(path);
  if (current.empty() || !IsExecutableFile(current)) {
    error = "\"" + path + "\" is not an executable file";
    return false;
  }
  // A launcher may start another launcher; follow a few steps.
  for (int depth = 0; depth < 4; ++depth) {
    if (Head(current, 2) != "#!") break;
    std::string next = ExecutableInScript(current);
    if (next.empty()) break;
    current = next;
  }
  real = current;
  return true;
}

bool FindBrowser(const std::vector<std::string>& commands, std::string& path, std::string& error) {
  const char* env = std::getenv("PATH");
  std::vector<std::string> dirs = text::Split(env ? env : "/usr/local/bin:/usr/bin:/bin", ":");
  for (const auto& command : commands) {
    for (const auto& dir : dirs) {
      if (dir.empty()) continue;
      std::string candidate = dir + "/" + command;
      if (!IsExecutableFile(candidate)) continue;
      if (ResolveExecutable(candidate, path, error)) return true;
    }
  }
  std::string names;
  for (const auto& c : commands) names += (names.empty() ? "" : ", ") + c;
  error = "none of " + names + " was found on PATH";
  return false;
}

bool FindChromePath(std::string& path, std::string& error) {
  return FindBrowser({"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}, path, error);
}

bool FindEdgePath(std::string& path, std::string& error) {
  return FindBrowser({"microsoft-edge", "microsoft-edge-stable"}, path, error);
}

}  // namespace vostek::platform
