// The two calls to the vendor's product service made at every start: the activity report and
// the version check, which may offer a newer version in a question box.
#pragma once

namespace vostek::app {

// Reports that the manager was opened, with the data file's size. Skipped (with a console line)
// when no product service is configured.
void StatsUp();
// Asks for a newer version and, when one is offered, asks the user whether to download it.
// Returns once the user has answered.
void VersionInit();

}  // namespace vostek::app
