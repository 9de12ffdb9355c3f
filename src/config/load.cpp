#include "config/load.hpp"

#include "config/files.hpp"
#include "config/port_store.hpp"
#include "platform/protect.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"

namespace vostek::config {

InitFileDefaults ReadInitJson() {
  InitFileDefaults init;
  std::string text;
  if (ReadWholeFile(InitJsonPath(), text)) {
    if (auto v = json::Parse(text)) FromJson(*v, init);
  }
  return init;
}

std::vector<std::int64_t> LoadPortStore() {
  InitFileDefaults init = ReadInitJson();
  EnsureDataFile();
  ProxyConfiguration doc = ReadDocument(DataFilePath());
  if (doc.Default.Version.empty()) doc.Default.Version = init.Version;
  if (doc.Default.TestUrl.empty()) doc.Default.TestUrl = init.TestUrl;

  std::map<std::int64_t, ColumnModel> columns;
  std::string text;
  if (ReadWholeFile(ColumnsJsonPath(), text)) {
    if (auto v = json::Parse(text); v && v->is_array()) {
      for (const auto& e : v->get_array()) {
        if (!e.is_object()) continue;
        ColumnModel c;
        FromJson(e, c);
        columns[c.Id] = c;
      }
    }
  }

  ReportSealedSecrets(doc);
  std::vector<std::int64_t> startList;
  // The loaded ports whose port_status is open carry traffic from here on; closed ones stay
  // closed (the store matches the logins to the records).
  Ports().Change([&](PortState& state) {
    state.document = doc;
    for (const auto& [id, c] : columns) state.columns[id] = c;
    for (auto record : doc.ProxyLists) {
      if (record.TestUrl.empty()) record.TestUrl = init.TestUrl;
      startList.push_back(record.Port);
      state.records[record.Port] = std::move(record);
    }
    for (const auto& s : doc.BrowserType.Chrome) state.chrome[s.Port] = s;
    for (const auto& s : doc.BrowserType.Edge) state.edge[s.Port] = s;
    // A setting without its port would be pushed and kept for ever; it belongs to nothing.
    state.DropStrayBrowserSettings();
  });
  return startList;
}

void ReportSealedSecrets(const ProxyConfiguration& doc) {
  std::size_t sealed = SealedSecretCount(doc);
  if (sealed == 0) return;
  console::Line(std::to_string(sealed) + " saved secret(s) cannot be read with the key file " +
                platform::SecretKeyPath() +
                ": they were saved under another key. They are kept unchanged and are not sent to the "
                "account service; put the original key file back, or enter the passwords again and sign in again.");
}

}  // namespace vostek::config
