#!/usr/bin/env bash
# shellcheck disable=SC2034 # the scripts that source this read its variables
# What the installer tests share: the Wine prefix's folders, the uninstall registration and the
# installed program's version, read from the outside. Sourced by test-installer and test-update.
export WINEDEBUG=-all
fail() {
  echo "$(basename "$0"): FAIL: $*" >&2
  exit 1
}
[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set"

# A Windows path of the prefix as a Linux one.
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# The uninstall registration, read once after each step: `registered NAME` gives one value as the
# .reg file writes it ("text" or dword:hex), or nothing.
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.tarnix.vantor'
registration=""
read_registration() {
  local file
  file=$(mktemp)
  registration=""
  if wine reg export "$uninstall_key" "$(winepath -w "$file" 2>/dev/null | tr -d '\r')" /y >/dev/null 2>&1; then
    registration=$(iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r')
  fi
  rm -f "$file"
}
registered() { sed -n "s/^\"$1\"=//p" <<<"$registration"; }
# A registered text, as Windows reads it.
registered_text() { registered "$1" | sed 's/^"\(.*\)"$/\1/; s/\\\\/\\/g; s/\\"/"/g'; }

# The user's folders, as the prefix's Windows names them.
known_folder() { unix_path "$(wine cmd /c echo "%$1%" | tr -d '\r')"; }
appdata=$(known_folder APPDATA)
localdata=$(known_folder LOCALAPPDATA)
folder="$localdata/Programs/Tarnix Vantor"

# The version the program at `$1` says of itself, without its window: the one Windows shows in its
# properties, checked against the marker an updater reads.
program_version() {
  local shown
  shown=$(strings -el "$1" | sed -n '/^ProductVersion$/{n;p;q}')
  if LC_ALL=C grep -zqa "^vantor-release-version=${shown//./\\.}\$" "$1"; then
    echo "$shown"
  else
    echo "$shown, without the marker of that version"
  fi
}
