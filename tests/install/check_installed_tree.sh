#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a user or a
# package would get: both programs run from there and know their version, the
# desktop entry, AppStream metainfo and MIME package pass their validators, the
# manual pages render without warnings and name every option --help shows.
#
#   check_installed_tree.sh BUILD_DIR VERSION WITH_APP(ON|OFF)
#
# Fails when one of the checkers is not installed; scripts/setup installs them.
set -uo pipefail
build=$1 version=$2 with_app=$3
id=io.github.tolvane.Tolvane

missing=()
for tool in desktop-file-validate appstreamcli xmllint man groff; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAIL: not installed: ${missing[*]} (scripts/setup installs them)"
  exit 1
fi

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
if ! DESTDIR=$dest cmake --install "$build" --prefix /usr >"$dest.log" 2>&1; then
  cat "$dest.log"; rm -f "$dest.log"
  echo "FAIL: cmake --install"
  exit 1
fi
rm -f "$dest.log"
usr=$dest/usr
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A check's command must succeed and print nothing (validators print warnings
# even when they pass).
quiet() {
  local what=$1 out
  shift
  if ! out=$("$@" 2>&1); then
    fail "$what:"$'\n'"$out"
  elif [ -n "$out" ]; then
    fail "$what printed:"$'\n'"$out"
  fi
}

expect_version() {
  local program=$1 out
  shift
  out=$("$@" --version 2>&1) || { fail "$program --version: $out"; return; }
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out', not '$program $version'"
}

# Every long option the program's --help lists must be in its manual page.
options_in_page() {
  local program=$1 page=$2 help text opt
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/$program" --help 2>&1) || { fail "$program --help"; return; }
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  for opt in $(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
    grep -qE -- "(^|[^a-z-])$opt([^a-z-]|$)" <<<"$text" || fail "$program: $opt is not in $(basename "$page")"
  done
}

check_page() {
  local program=$1 page=$usr/share/man/man1/$1.1.gz out
  [ -f "$page" ] || { fail "no manual page $page"; return; }
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man --warnings $program.1:"$'\n'"$out"
  options_in_page "$program" "$page"
}

expect_version tolvane-cli "$usr/bin/tolvane-cli"
check_page tolvane-cli

# The licence comes along where Debian looks for it: the copyright file, whose
# first paragraph (Files: *) is Tolvane's own, the MIT licence ("Expat").
copyright=$usr/share/doc/tolvane/copyright
if [ ! -f "$copyright" ]; then
  fail "no $copyright"
else
  own=$(awk '/^Files: \*$/ { p = 1 } p && /^License:/ { print $2; exit }' "$copyright")
  [ "$own" = Expat ] || fail "the copyright file's Files: * paragraph names '$own', not Expat"
  grep -q '^ Permission is hereby granted, free of charge, to any person obtaining a copy$' "$copyright" ||
    fail "the copyright file does not hold the MIT licence's text"
fi

if [ "$with_app" = ON ]; then
  # --version and --help answer before the window system is reached, so they
  # must work with no display and no offscreen platform.
  expect_version tolvane env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/tolvane"
  check_page tolvane

  desktop=$usr/share/applications/$id.desktop
  metainfo=$usr/share/metainfo/$id.metainfo.xml
  mime=$usr/share/mime/packages/$id.xml
  quiet "desktop-file-validate" desktop-file-validate "$desktop"
  # The icon the desktop entry names is the one installed.
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon '$icon' in hicolor/scalable/apps"
  quiet "xmllint of the icon" xmllint --noout "$usr/share/icons/hicolor/scalable/apps/$icon.svg"
  # validate passes with warnings; they are failures here. validate-tree also
  # finds the desktop entry the metainfo launches.
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate:"$'\n'"$out"
  grep -qE '^ *[EW]:' <<<"$out" && fail "appstreamcli validate warns:"$'\n'"$out"
  out=$(appstreamcli validate-tree --no-net "$dest" 2>&1) || fail "appstreamcli validate-tree:"$'\n'"$out"
  quiet "xmllint of the MIME package" xmllint --noout "$mime"
  # The file type the desktop entry offers is the one the MIME package declares.
  grep -q "<mime-type type=\"$(sed -n 's/^MimeType=\([^;]*\);.*/\1/p' "$desktop")\"" "$mime" ||
    fail "the desktop entry's MimeType is not declared in $(basename "$mime")"
  # update-mime-database reports elements it does not know.
  if command -v update-mime-database >/dev/null; then
    quiet "update-mime-database" env XDG_DATA_DIRS="$usr/share" update-mime-database "$usr/share/mime"
  fi
fi

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "installed tree: all checks passed"
