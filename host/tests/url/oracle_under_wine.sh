#!/bin/sh
# Runs the Windows URL tests under Wine with Node as the oracle: Node cannot be started from inside
# Wine, so a first run writes each corpus, Node answers each on the build machine, and the second
# run compares.   oracle_under_wine.sh <url_tests.exe>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
VANTOR_URL_ORACLE_DIR=$(winepath -w "$folder")
export VANTOR_URL_ORACLE_DIR
wine "$1" --gtest_filter='UrlDifferential.*' >/dev/null 2>&1 || true
for corpus in "$folder"/*.in.json; do
  node "$here/url_oracle.js" <"$corpus" >"${corpus%.in.json}.answers.json"
done
exec wine "$1"
