// The routes of the management web service, in the order they are registered. A handler built
// elsewhere is added here, at its place in the list, with its header included above.
#include "web/routes.hpp"

#include "api/account_list.hpp"
#include "api/app_info.hpp"
#include "api/autostart.hpp"
#include "api/browser.hpp"
#include "api/check_cert.hpp"
#include "api/exit_address.hpp"
#include "api/general_settings.hpp"
#include "api/har_export.hpp"
#include "api/fresh_session.hpp"
#include "api/import_ports.hpp"
#include "api/log_retention.hpp"
#include "api/logs.hpp"
#include "api/multiply_port.hpp"
#include "api/port_settings.hpp"
#include "api/port_test.hpp"
#include "api/ports.hpp"
#include "api/stats.hpp"
#include "web/pages.hpp"
#include "web/static_files.hpp"

namespace vostek::web {

void RegisterApiRoutes() {
  AddRoute({"POST"}, "/api/account_list", api::AccountList);
  AddRoute({"POST"}, "/api/account_list/download", api::AccountListDownload);
  AddRoute({"POST"}, "/api/config_detail", api::ConfigDetail);
  AddRoute({"POST"}, "/api/set_port", api::SetPortUserPassword);
  AddRoute({"POST"}, "/api/copy_port", api::CopyPort);
  AddRoute({"POST"}, "/api/config", api::GetConfigJson);
  AddRoute({"POST", "GET"}, "/api/config/download", api::DownloadConfigJson);
  AddRoute({"POST"}, "/api/info/general", api::GetGeneralInfo);
  AddRoute({"POST"}, "/api/setting/general", api::SetGeneralInfo);
  AddRoute({"POST"}, "/api/setting/accept_clients", api::SetAcceptClients);
  AddRoute({"POST"}, "/api/info/chrome", api::GetChromeInfo);
  AddRoute({"POST"}, "/api/setting/chrome", api::SetChromeInfo);
  AddRoute({"POST"}, "/api/info/rules", api::GetRules);
  AddRoute({"POST"}, "/api/setting/rules", api::SetRules);
  AddRoute({"POST"}, "/api/info/columns", api::GetColumn);
  AddRoute({"POST"}, "/api/setting/columns", api::SetColumn);
  AddRoute({"POST"}, "/api/info/setting", api::GetSetting);
  AddRoute({"POST"}, "/api/setting/setting", api::SetSetting);
  AddRoute({"POST"}, "/api/test", api::TestUse);
  AddRoute({"POST"}, "/api/close_port", api::ClosePort);
  AddRoute({"POST"}, "/api/open_port", api::OpenPort);
  AddRoute({"POST"}, "/api/close_all_port", api::CloseAllPort);
  AddRoute({"POST"}, "/api/delete_port", api::DeletePort);
  AddRoute({"POST"}, "/api/get_timezone", api::GetTimeZone);
  AddRoute({"POST"}, "/api/get_language", api::GetLanguage);
  AddRoute({"POST"}, "/api/user_agent", api::GetUserAgent);
  AddRoute({"POST"}, "/api/check_port", api::CheckPort);
  AddRoute({"POST"}, "/api/check_cert", api::CheckCert);
  AddRoute({"POST"}, "/api/log/list", api::LogRecord);
  AddRoute({"POST"}, "/api/log/clear", api::ClearLog);
  AddRoute({"GET", "POST"}, "/api/log/download", api::DownloadLog);
  AddRoute({"POST"}, "/api/log/stats", api::StatsLog);
  AddRoute({"POST"}, "/api/log/stats_download", api::StatsLogDownload);
  AddRoute({"POST"}, "/api/log/retention", api::LogRetention);
  AddRoute({"POST"}, "/api/setting/log_retention", api::SetLogRetention);
  AddRoute({"GET", "POST"}, "/api/open", api::OpenUse);
  AddRoute({"POST"}, "/api/close", api::CloseUse);
  // What the pages need to know first: the version, the account service and the monitor port.
  AddRoute({"GET", "POST"}, "/api/app_info", api::AppInfo);
  // Beyond the interface's own list: the inspection certificate, to install as trusted.
  AddRoute({"GET"}, "/api/cert/download", api::DownloadCert);
  // Trusting it in the browsers' own store (and the undo), on the user's request only.
  AddRoute({"POST"}, "/api/cert/browser_trust", api::BrowserTrust);
  // The inspected exchanges as HAR, and one of them in full.
  AddRoute({"GET", "POST"}, "/api/har/download", api::HarDownload);
  AddRoute({"POST"}, "/api/har/exchange", api::HarExchange);
  // Each port's exit address, asked of the IP-information page through the port.
  AddRoute({"POST"}, "/api/exit_address", api::ExitAddress);
  // Work on many ports at once: a pasted list made into ports, copies of a port, fresh sessions.
  AddRoute({"POST"}, "/api/import/preview", api::ImportPreview);
  AddRoute({"POST"}, "/api/import/apply", api::ImportApply);
  AddRoute({"POST"}, "/api/port/multiply", api::MultiplyPort);
  AddRoute({"POST"}, "/api/port/new_session", api::FreshSession);
  AddRoute({"POST"}, "/api/port/session_schedule", api::SessionSchedule);
  // Starting the manager at login (the user's XDG autostart entry).
  AddRoute({"POST"}, "/api/info/autostart", api::GetAutostart);
  AddRoute({"POST"}, "/api/setting/autostart", api::SetAutostart);
}

void RegisterPageRoutes() {
  AddPrefixRoute({"GET", "HEAD"}, "/static", ServeStatic);
  AddRoute({"GET", "HEAD"}, "/ws", MonitoringPage);
  for (const char* path :
       {"/", "/index", "/Login/Login", "/Login/Register", "/Login/Forgot", "/Dashboard/ProxyServer", "/Dashboard/Use",
        "/Dashboard/GeneralSetting", "/Dashboard/Configs", "/Dashboard/Setting", "/Dashboard/Log", "/Dashboard/Rules",
        "/Dashboard/Browser", "/Dashboard/General", "/Dashboard/UserFeedback", "/Dashboard/StatisticsLog"}) {
    AddRoute({"GET", "HEAD"}, path, IndexPage);
  }
}

}  // namespace vostek::web
