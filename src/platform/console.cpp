#include "platform/console.hpp"

#include <atomic>

#include "platform/gathered_writer.hpp"
#include "util/text.hpp"

namespace vostek::console {
namespace {
std::atomic<bool> logEnabled{true};

GatheredWriter& Stdout() {
  static GatheredWriter& out = GatheredWriter::Make(platform::File::StandardOutput());
  return out;
}
GatheredWriter& Stderr() {
  static GatheredWriter& err = GatheredWriter::Make(platform::File::StandardError());
  return err;
}
}  // namespace

void Line(std::string_view text) {
  std::string line(text);
  line += '\n';
  Stdout().Append(line);
}

void Print(std::string_view text) { Stdout().Append(text); }

void Log(std::string_view text) {
  if (!logEnabled.load(std::memory_order_relaxed)) return;
  std::string line = text::SecondStamp();
  line += text;
  line += '\n';
  Stderr().Append(line);
}

void DisableLog() { logEnabled = false; }

void Flush() {
  Stdout().Flush();
  Stderr().Flush();
}

}  // namespace vostek::console
