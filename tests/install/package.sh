#!/usr/bin/env bash
# Builds the Debian package into a scratch folder, checks what it holds and declares, has Debian's
# own checkers judge it, unpacks it into a scratch root and starts the unpacked program under Xvfb
# with a test camera.
set -euo pipefail
BUILD=${CAPTURAR_BUILD_DIR:?}
SOURCE=${CAPTURAR_SOURCE_DIR:?}
. "$SOURCE/scripts/lib/xdrive.sh"
. "$SOURCE/scripts/lib/demo.sh"

APP_ID=io.github.capturarimagem.CapturarImagem
DESKTOP=usr/share/applications/$APP_ID.desktop
ICON=usr/share/icons/hicolor/scalable/apps/$APP_ID.svg
METAINFO=usr/share/metainfo/$APP_ID.metainfo.xml
MANUAL=usr/share/man/man1/capturar-imagem.1.gz
DOC=usr/share/doc/capturar-imagem
SCRATCH=$(mktemp -d)
trap 'demo_cleanup; xd_stop_xvfb; rm -rf "$SCRATCH"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Its own output folder, so a package run never meets another in the build folder.
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$SCRATCH/out" >"$SCRATCH/cpack.log" 2>&1 ||
  { cat "$SCRATCH/cpack.log" >&2; fail "cpack failed"; }
debs=("$SCRATCH"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}

# Contents: the program, its menu entry, icon, AppStream entry, manual page, licence and
# changelog; no test plugin, no tests.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf './%s\n' usr/bin/capturar-imagem "$DESKTOP" "$ICON" "$METAINFO" "$MANUAL" \
  "$DOC/copyright" "$DOC/changelog.gz" | sort)
[ "$files" = "$expected" ] || fail "package holds:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = capturar-imagem ] || fail "Package: $(field Package)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=", $(field Depends),"
for package in libc6 libstdc++6 libqt6widgets6 libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good libjpeg62-turbo; do
  [[ $depends == *", $package "* || $depends == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done
# Every declared package must exist here, or the package cannot be installed.
for package in $(field Depends | tr ',' '\n' | awk '{print $1}'); do
  dpkg-query -W "$package" >/dev/null 2>&1 || fail "Depends names $package, which is not installed"
done
[ "$(field Recommends)" = gstreamer1.0-pipewire ] || fail "Recommends: $(field Recommends)"

# Debian's checker: any error or warning fails. The package ships no override; one would be in
# packaging/, installed to usr/share/lintian/overrides, with its reason written beside it.
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$SCRATCH/lintian.log" 2>&1 ||
  { cat "$SCRATCH/lintian.log" >&2; fail "lintian rejects the package"; }

root=$SCRATCH/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/$DESKTOP" || fail "desktop-file-validate rejects the entry"
entry() { sed -n "s/^$1=//p" "$root/$DESKTOP"; }
[ "$(entry Name)" = "Capturar Imagem" ] || fail "Name=$(entry Name)"
[ "$(entry Comment)" = "Tira uma foto com a webcam" ] || fail "Comment=$(entry Comment)"
[ -x "$root/usr/bin/$(entry Exec)" ] || fail "Exec=$(entry Exec) is not the packaged program"
[ "$(entry Icon)" = "$APP_ID" ] || fail "Icon=$(entry Icon) does not name the packaged icon"
cmp -s "$root/$ICON" "$SOURCE/packaging/$APP_ID.svg" || fail "the packaged icon differs from packaging/"
if ldd "$root/usr/bin/capturar-imagem" | grep 'not found'; then fail "unresolved libraries"; fi

# The AppStream entry, alone and beside the menu entry it names.
appstreamcli validate --no-net --strict "$root/$METAINFO" || fail "appstreamcli rejects the metainfo"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed tree"

# The manual page renders without a single warning, through groff and through man.
zcat "$root/$MANUAL" >"$SCRATCH/capturar-imagem.1"
groff -man -ww -z "$SCRATCH/capturar-imagem.1" 2>"$SCRATCH/groff.log"
[ ! -s "$SCRATCH/groff.log" ] || { cat "$SCRATCH/groff.log" >&2; fail "groff warns about the manual page"; }
MANWIDTH=80 man --warnings -l "$root/$MANUAL" >"$SCRATCH/man.txt" 2>"$SCRATCH/man.log"
[ ! -s "$SCRATCH/man.log" ] || { cat "$SCRATCH/man.log" >&2; fail "man warns about the manual page"; }
grep -q '^NAME' "$SCRATCH/man.txt" || fail "the manual page has no NAME section"

# One version everywhere: the package's, the changelog's latest entry's, the release's in the
# AppStream entry and the manual page's footer.
version=$(field Version)
zcat "$root/$DOC/changelog.gz" >"$SCRATCH/changelog"
[ "$(dpkg-parsechangelog -l "$SCRATCH/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's version is not $version"
grep -q "<release version=\"$version\"" "$root/$METAINFO" || fail "the metainfo has no release $version"
grep -q "capturar-imagem $version" "$SCRATCH/man.txt" || fail "the manual page is not of $version"

# The copyright file carries LICENSE's text as Debian writes it: indented, blank lines as " .".
sed -n '/^Permission/,$p' "$SOURCE/LICENSE" >"$SCRATCH/licence.expected"
awk 'body {sub(/^ /, ""); sub(/^\.$/, ""); print} /^License: Expat$/ && seen++ {body = 1}' \
  "$root/$DOC/copyright" >"$SCRATCH/licence.packaged"
cmp -s "$SCRATCH/licence.expected" "$SCRATCH/licence.packaged" || fail "the copyright file's licence is not LICENSE's"

# `cmake --install` into any prefix lays out the same files.
cmake --install "$BUILD" --prefix "$SCRATCH/prefix" >/dev/null
installed=$(cd "$SCRATCH/prefix" && find . -type f | sort)
[ "$installed" = "$(sed 's|^\./usr/|./|' <<<"$files")" ] ||
  fail "cmake --install laid out:"$'\n'"$installed"

# The unpacked program starts, shows its window with the test camera, and Esc ends it with 0.
export TESTCAMERAS='camera, name="Câmera de teste"'
xd_start_xvfb
mkdir "$SCRATCH/work"
cd "$SCRATCH/work"
"$root/usr/bin/capturar-imagem" &
DEMO_PID=$!
window=$(xd_wait_window "$XD_TITLE" 30) || true
[ -n "$window" ] || { XD_APP_PID=$DEMO_PID xd_why_no_window >&2; fail "the unpacked program showed no window"; }
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
demo_exit || fail "the unpacked program did not end with code 0"
echo "PASS: package contents, fields and the unpacked program"
