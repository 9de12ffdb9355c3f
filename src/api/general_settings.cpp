#include "api/general_settings.hpp"

#include <boost/json/object.hpp>

#include <algorithm>

#include "api/account_list.hpp"
#include "config/files.hpp"
#include "core/client_scope.hpp"
#include "config/save.hpp"
#include "config/port_store.hpp"
#include "platform/resources.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace bj = boost::json;
namespace {

bj::array SplitToArray(const std::string& text) {
  bj::array out;
  for (const auto& piece : text::Split(text, ",")) out.emplace_back(piece);
  return out;
}

std::string TitleFor(const config::ColumnModel& c, const std::string& lang) {
  if (lang == "en") return c.NameEn;
  if (lang == "zh-tw") return c.NameZhTw;
  if (lang == "vi") return c.NameVi;
  if (lang == "fr") return c.NameFr;
  if (lang == "es") return c.NameEs;
  return {};
}

// The document as the save pass writes it: the live ports and browser settings, not the lists
// last read from a file.
config::ProxyConfiguration ConfigCopy() { return config::LiveDocument(); }

Response LookupReply(const char* path, bool withSort) {
  std::string text;
  bj::array list;
  if (ReadWholeFile(platform::ResourcePath(path), text)) list = DecodeLookupList(text, withSort);
  return JsonReturn(0, "OK", std::move(list));
}

}  // namespace

bj::array DecodeLookupList(std::string_view text, bool withSort) {
  auto parsed = json::Parse(text);
  if (!parsed || !parsed->is_array()) return {};
  struct Entry {
    std::string code, name;
    std::int64_t sort = 0;
  };
  std::vector<Entry> entries;
  for (const auto& v : parsed->get_array()) {
    if (!v.is_object()) return {};
    const auto& o = v.get_object();
    Entry e;
    for (const char* key : {"code", "name"}) {
      const bj::value* m = o.if_contains(key);
      if (!m || m->is_null()) continue;
      if (!m->is_string()) return {};
      (std::string_view(key) == "code" ? e.code : e.name) = std::string(m->get_string());
    }
    if (withSort) {
      if (const bj::value* m = o.if_contains("sort"); m && !m->is_null()) {
        if (!m->is_int64()) return {};
        e.sort = m->get_int64();
      }
    }
    entries.push_back(std::move(e));
  }
  if (withSort)
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.sort > b.sort; });
  bj::array out;
  for (const auto& e : entries) {
    bj::object o;
    o["code"] = e.code;
    o["name"] = e.name;
    if (withSort) o["sort"] = e.sort;
    out.push_back(std::move(o));
  }
  return out;
}

Response GetGeneralInfo(const Request&) {
  config::DefaultWhitelists whites =
      config::Ports().Read([](const config::PortState& state) { return state.document.Default.Whites; });
  bj::object data;
  data["whitelists"] = SplitToArray(whites.Whitelists);
  data["proxy_whitelists"] = SplitToArray(whites.ProxyWhitelists);
  data["accept_clients"] = core::ClientScopeName(core::CurrentClientScope());
  data["accept_clients_chosen"] = core::ChosenClientScope().has_value();
  return JsonReturn(0, "OK", std::move(data));
}

Response SetAcceptClients(const Request& req) {
  auto scope = core::ParseClientScope(text::Trim(req.Form("accept_clients")));
  if (!scope) {
    return JsonReturn(-1, "Choose who may use the ports: \"" + std::string(core::kThisComputer) +
                              "\" (this computer only) or \"" + core::kLocalNetwork + "\" (the local network)");
  }
  if (Error e = core::ChooseClientScope(*scope)) return JsonReturn(-1, e.Message());
  bj::object data;
  data["accept_clients"] = core::ClientScopeName(core::CurrentClientScope());
  data["accept_clients_chosen"] = true;
  return JsonReturn(0, "OK", std::move(data));
}

Response SetGeneralInfo(const Request& req) {
  config::DefaultWhitelists whites;
  whites.Whitelists = std::string(text::Trim(req.Form("whitelists")));
  whites.ProxyWhitelists = std::string(text::Trim(req.Form("proxy_whitelists")));
  config::Ports().Change([&whites](config::PortState& state) { state.document.Default.Whites = whites; });
  return JsonReturn(0, "OK");
}

Response GetColumn(const Request& req) {
  std::string lang = req.HasForm("lang") ? req.Form("lang") : "en";
  std::vector<std::int64_t> chosen;
  std::vector<config::ColumnModel> all;
  config::Ports().Read([&](const config::PortState& state) {
    if (state.document.Columns) {
      for (const auto& [id, c] : *state.document.Columns) chosen.push_back(id);
    }
    for (const auto& [id, c] : state.columns) all.push_back(c);  // ordered by id
  });
  if (chosen.empty()) chosen = DefaultPortColumns();
  bj::array ids, list;
  for (auto id : chosen) ids.push_back(id);
  for (const auto& c : all) {
    bj::object o;
    o["id"] = c.Id;
    o["name"] = TitleFor(c, lang);
    o["code"] = c.Code;
    o["show"] = std::find(chosen.begin(), chosen.end(), c.Id) != chosen.end() ? 1 : c.Show;
    list.push_back(std::move(o));
  }
  bj::object data;
  data["columns_id"] = std::move(ids);
  data["columns_list"] = std::move(list);
  return JsonReturn(0, "OK", std::move(data));
}

Response SetColumn(const Request& req) {
  std::vector<std::string> pieces = text::Split(req.Form("columns_id"), ",");
  config::Ports().Change([&pieces](config::PortState& state) {
    std::map<std::int64_t, config::ColumnModel> chosen;
    for (const auto& piece : pieces) {
      std::int64_t id = text::IntOrZero(piece);
      if (auto it = state.columns.find(id); it != state.columns.end()) chosen[id] = it->second;
    }
    state.document.Columns = std::move(chosen);
  });
  return JsonReturn(0, "OK");
}

Response GetConfigJson(const Request&) { return JsonReturn(0, "OK", config::ToJson(ConfigCopy())); }

Response DownloadConfigJson(const Request&) {
  // A backup the user asked for: passwords in clear (the page says so by the button), and a
  // password this key cannot read kept in its stored form, so that the right key still can.
  std::string body = json::EncodeIndented(config::ToJson(ConfigCopy(), config::Secrets::Backup));
  return Download("proxy_data.json", "application/json", std::move(body));
}

Response GetTimeZone(const Request&) { return LookupReply(kTimeZonePath, false); }
Response GetLanguage(const Request&) { return LookupReply(kLanguagePath, true); }
Response GetUserAgent(const Request&) { return LookupReply(kUserAgentPath, false); }

}  // namespace vostek::api
