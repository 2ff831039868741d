#!/usr/bin/env bash
# Third-party libraries built from Debian's source packages into a cache folder keyed by their
# versions and recipes: a machine builds them once, later runs only print the folder. Sourced by
# the scripts that build them, which set, before sourcing:
#   cache  the cache folder
# and then call `fetch <source package>` for each version, define a build_<step> function per
# library, and end with `build_into <key> <step>...`, which builds the missing steps side by side
# into the folder named by the key and the recipes, and prints that folder. A build_<step>
# function runs in a subshell in an empty $work folder, with $prefix to install into.

: "${cache:?the sourcing script sets the cache folder}"
log() { echo "${0##*/}: $*" >&2; }

# Debian's source packages, through a deb-src copy of the machine's own package sources kept
# beside the cache, so the machine's apt configuration stays as it is.
apt_dir=$cache/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1")
if [ ! -f "$apt_dir/lists/.complete" ]; then
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null >"$apt_dir/sources.list" || true
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb /deb-src /p' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  log "reading the source package lists"
  apt-get "${apt_opts[@]}" update -qq
  touch "$apt_dir/lists/.complete"
fi

# The newest version of a source package whose files the mirror has (a security index can name
# a version whose files are not there yet); once fetched, it is taken from the cache.
src=$cache/src
mkdir -p "$src"
fetch() {
  local package=$1 version
  for version in $(apt-cache "${apt_opts[@]}" showsrc --only-source "$package" | sed -n 's/^Version: //p' |
    sort -r -V); do
    if [ -f "$src/${package}_${version#*:}.dsc" ]; then echo "${version#*:}" && return; fi
    if (cd "$src" && apt-get "${apt_opts[@]}" source -qq --download-only --only-source \
      "$package=$version" >/dev/null 2>&1); then
      echo "${version#*:}" && return
    fi
  done
  log "no source of $package could be fetched" && return 1
}

unpack() { # unpack <package> <version> → the unpacked folder, Debian's patches applied
  (cd "$work" && dpkg-source --no-check -x "$src/${1}_$2.dsc" "$1" >/dev/null)
  echo "$work/$1"
}

# One library into $prefix, in a work folder of its own that goes once it is built.
build_step() {
  local step=$1 started=$SECONDS work
  work=$cache/work/${prefix##*/}/$step
  rm -rf "$work" && mkdir -p "$work"
  if ! (build_"$step") >"$work.log" 2>&1; then
    tail -n 40 "$work.log" >&2
    log "$step failed (the whole output: $work.log)"
    return 1
  fi
  rm -rf "$work" "$work.log"
  touch "$prefix/.built-$step"
  log "$step built in $((SECONDS - started)) s"
}

# The folder is keyed by the sources' versions and the recipes (the build_ functions, and the
# flags): a changed recipe makes a folder of its own, so builds of another recipe that share the
# cache keep theirs. Extra text that belongs to a recipe comes on standard input.
build_into() {
  local key=$1 step pid failed=0 recipes missing=() pids=()
  shift
  recipes=$(declare -f "${@/#/build_}" && cat && echo "${CFLAGS:-} ${CXXFLAGS:-}")
  prefix=$cache/$key.$(sha256sum <<<"$recipes" | cut -c1-10)
  for step in "$@"; do [ -f "$prefix/.built-$step" ] || missing+=("$step"); done
  if ((${#missing[@]})); then
    log "building ${missing[*]} into $prefix"
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
    # The steps run side by side: most of their time is configure scripts, one process at a time.
    for step in "${missing[@]}"; do
      build_step "$step" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    ((failed == 0)) || return 1
  fi
  echo "$prefix"
}
