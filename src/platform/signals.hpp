// What the process does with the signals the system sends it. Quitting on an interrupt or a
// termination request is Asio's signal_set (app/quit), which works the same everywhere.
#pragma once

namespace vostek::platform {

// A write to a connection whose peer has gone must fail with an error, not end the program: the
// relay's splice() has no MSG_NOSIGNAL, and the console may be a pipe that was closed.
void IgnoreBrokenPipes();

// Makes the system's requests to stop arrive as SIGINT or SIGTERM. On Linux they do already;
// on Windows the console's events (Ctrl+C, Ctrl+Break, closing the window, logging off, shutting
// down) are turned into them.
void RouteStopRequests();

}  // namespace vostek::platform
