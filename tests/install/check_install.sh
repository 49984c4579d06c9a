#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a user gets: the
# programs, the desktop entry and icons, the manual where help finds it, the
# device-access notes and the manual pages.
# Usage: check_install.sh BUILD_DIR HELP_TEST VERSION
set -euo pipefail
build=$1 help_test=$2 version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/lumetra bin/lumetra-cli bin/lumetra-sim; do
  [ -x "$prefix/$file" ] || fail "$file missing or not executable"
done
for file in share/applications/lumetra.desktop share/icons/hicolor/scalable/apps/lumetra.svg \
            share/doc/lumetra/Lumetra.html share/doc/lumetra/PERMISSIONS \
            share/doc/lumetra/70-lumetra-printer.rules \
            share/man/man1/lumetra-cli.1.gz share/man/man1/lumetra-sim.1.gz; do
  [ -s "$prefix/$file" ] || fail "$file missing or empty"
done
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/lumetra.png
  [ -s "$png" ] || fail "icon $size missing"
  # PNG signature, then the IHDR width and height (big-endian words at 16 and 20).
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon $size is no PNG"
  [ "$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')" = "${size}x${size}" ] \
    || fail "icon $size has the wrong size"
done

desktop-file-validate "$prefix/share/applications/lumetra.desktop" || fail "desktop entry not valid"
grep -qx 'Exec=lumetra' "$prefix/share/applications/lumetra.desktop" || fail "desktop entry runs something else"
grep -qx 'Icon=lumetra' "$prefix/share/applications/lumetra.desktop" || fail "desktop entry names another icon"

[ "$("$prefix/bin/lumetra-cli" --version)" = "lumetra-cli $version" ] || fail "lumetra-cli --version"
for page in lumetra-cli lumetra-sim; do
  zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1 .*$version" || fail "man page $page"
done

# Help as the installed program runs it: from bin/, the manual under share/doc.
cp "$help_test" "$prefix/bin/"
QT_QPA_PLATFORM=offscreen "$prefix/bin/$(basename "$help_test")" showsTheManual >/dev/null \
  || fail "help does not find the installed manual"
echo "installation complete"
