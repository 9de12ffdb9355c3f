#!/usr/bin/env bash
# Fails when a source file includes a header from a folder above its own. Each folder may use
# only the folders listed before it, so the layout stays a stack that can be read bottom-up.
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
exit "$bad"
