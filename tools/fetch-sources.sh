#!/usr/bin/env bash
# Unpacks Debian's source packages of expat, curl and wxWidgets into DIR/{expat,curl,wx};
# with "winpthreads", that of mingw-w64 (the thread library's) into DIR/mingw-w64.
set -euo pipefail
dir=${1:?usage: fetch-sources.sh DIR [winpthreads]}
mkdir -p "$dir"
cd "$dir"
# Both architectures' builds may ask at once: one fetches, the other waits.
exec 9>"$dir/.lock"
flock 9
if [ "${2:-}" = winpthreads ]; then
  [ -f .complete-winpthreads ] && exit 0
else
  [ -f .complete ] && exit 0
fi

# A deb-src entry mirroring the configured main suite (the security suite has no sources here).
srcs=/etc/apt/sources.list.d/tallymond-deb-src.sources
if [ ! -f "$srcs" ]; then
  awk 'BEGIN{RS=""; ORS="\n\n"} /Suites:[^\n]*bookworm( |$|\n)/ && !/security/ {sub(/Types: deb/, "Types: deb-src"); print; exit}' \
    /etc/apt/sources.list.d/debian.sources > "$srcs"
  apt-get update -qq
fi
if [ "${2:-}" = winpthreads ]; then
  rm -rf mingw-w64 mingw-w64-10.0.0
  apt-get source -qq mingw-w64/bookworm >/dev/null
  mv mingw-w64-10.0.0 mingw-w64
  rm -f mingw-w64_*
  touch .complete-winpthreads
  exit 0
fi
rm -rf expat curl wx ./*.dsc ./*.tar.* 
for pkg in expat curl wxwidgets3.2; do
  apt-get source -qq "$pkg/bookworm" >/dev/null
done
mv expat-2.5.0 expat
mv curl-7.88.1 curl
mv wxwidgets3.2-3.2.2+dfsg wx
touch .complete
