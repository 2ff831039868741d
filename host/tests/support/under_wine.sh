#!/bin/sh
# Runs a Windows test program under Wine beside its build machine's side (linux_side.js), whose
# control port it finds in VANTOR_LINUX_SIDE.   under_wine.sh <test program> [its arguments]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d)
node "$here/linux_side.js" "$folder/port" &
side=$!
trap 'kill "$side" 2>/dev/null; wait "$side" 2>/dev/null; rm -rf "$folder"' EXIT
while [ ! -s "$folder/port" ]; do
  kill -0 "$side" || exit 1
  sleep 0.1
done
VANTOR_LINUX_SIDE=$(cat "$folder/port")
export VANTOR_LINUX_SIDE
wine "$@"
