#!/usr/bin/env bash
# Fails when a source file includes a header from a folder above its own. Each folder may use
# only the folders listed before it, so the layout stays a stack that can be read bottom-up.
# Also fails when a file outside src/platform includes a header of the operating system: only
# platform talks to the system, so that another system needs another platform folder and nothing
# else.
set -euo pipefail
cd "$(dirname "$0")/../src"
layers=(util platform core config templates monitor engine inspect api web app)
rank() { local i; for i in "${!layers[@]}"; do [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }; done; echo -1; }
bad=0
for dir in "${layers[@]}"; do
  own=$(rank "$dir")
  while IFS=: read -r file line used; do
    r=$(rank "$used")
    if (( r < 0 || r > own )); then
      echo "layer check: $file:$line includes \"$used/…\", which is not below \"$dir\"" >&2
      bad=1
    fi
  done < <(grep -HnoE '^#include "[a-z_]+/' "$dir"/* | sed -E 's/#include "([a-z_]+)\//\1/')
done
system='#include <(unistd\.h|fcntl\.h|sys/[^>]*|arpa/[^>]*|netinet/[^>]*|dlfcn\.h|dirent\.h|spawn\.h|signal\.h|csignal|poll\.h|netdb\.h|windows\.h|winsock2\.h|ws2tcpip\.h)>'
while IFS=: read -r file line used; do
  echo "layer check: $file:$line includes ${used#\#include }; only platform/ may talk to the operating system" >&2
  bad=1
done < <(grep -rHnoE "^$system" --include='*.cpp' --include='*.hpp' . | grep -v '^\./platform/' | sed 's#^\./##')
exit "$bad"
