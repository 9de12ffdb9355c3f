#include "engine/request_rules.hpp"

#include "core/runlog.hpp"
#include "engine/access.hpp"
#include "engine/session_state.hpp"
#include "platform/console.hpp"

namespace vostek::engine {

bool PassesUrlRules(Session& s, const std::string& checked, const config::ProxyLists& record) {
  Verdict v = CheckUrlRules(checked, record);
  if (v.allowed) {
    Trace(SessionStep::RulesPassed);
    return true;
  }
  s.requestUrl = checked;
  s.RecordFailure({.status = v.status, .troubleshooting = "Rule match failed", .result = v.message});
  runlog::Notice(runlog::LoggerLevel, v.message);
  console::Line(v.message);
  return false;
}

}  // namespace vostek::engine
