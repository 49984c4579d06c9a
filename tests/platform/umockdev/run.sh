#!/bin/sh
# run.sh HANDLER PROGRAM [ARGS...]: runs PROGRAM inside a umockdev test bed
# served by the Python HANDLER.  Without umockdev the program runs plainly and
# its tests skip themselves.
handler=$1
shift
cd "$(dirname "$0")" || exit 1
if command -v umockdev-wrapper >/dev/null 2>&1 &&
   /usr/bin/python3 -c 'import gi; gi.require_version("UMockdev", "1.0")' 2>/dev/null; then
  # The test bed is preloaded ahead of the sanitizer runtimes.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  export ASAN_OPTIONS
  exec umockdev-wrapper /usr/bin/python3 "$handler" "$@"
fi
echo "umockdev is not installed: running without the test bed" >&2
exec "$@"
