// Stands in for a browser in the tests: writes its arguments, one per line, to
// $FAKE_BROWSER_LOG/<own file name>.<pid>, then waits until it is killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* dir = std::getenv("FAKE_BROWSER_LOG");
  if (dir) {
    std::string self = argv[0];
    self = self.substr(self.find_last_of('/') + 1);
    std::string path = std::string(dir) + "/" + self + "." + std::to_string(getpid());
    std::string tmp = path + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
      std::rename(tmp.c_str(), path.c_str());
    }
  }
  for (;;) pause();
}
