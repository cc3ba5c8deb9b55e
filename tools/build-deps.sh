#!/usr/bin/env bash
# Cross-builds the static Windows libraries (expat, libcurl with Schannel,
# wxWidgets base+xml) from Debian's source packages into a cached prefix.
# Usage: tools/build-deps.sh x86_64|i686    -> prints the prefix on stdout
set -euo pipefail

arch=${1:?usage: build-deps.sh x86_64|i686}
case "$arch" in x86_64|i686) ;; *) echo "unknown arch $arch" >&2; exit 2 ;; esac
host="$arch-w64-mingw32"
here=$(cd "$(dirname "$0")" && pwd)
cache=${TALLYMOND_DEPS_CACHE:-$HOME/.cache/tallymond-deps}
jobs=${JOBS:-$(nproc)}

# Everything that changes the output goes into the key.
expat_v=2.5.0; curl_v=7.88.1; wx_v=3.2.2
key=$( (echo "$expat_v $curl_v $wx_v"; cat "$0"; "$host-g++-posix" --version | head -1) | sha256sum | cut -c1-12)
# >>> i686
# The 32-bit libraries target Windows XP / Server 2003: built for
# _WIN32_WINNT 0x0501 (libcurl then takes its pre-Vista lock and random
# source), with a thread library of that target in place of the toolchain's,
# which imports GetTickCount64. Lines between these markers concern only the
# 32-bit build: the 64-bit key is taken without them, so it stays as it was.
script_for_key() { if [ "$arch" = i686 ]; then cat "$0"; else sed '/^# >>> i686$/,/^# <<< i686$/d' "$0"; fi; }
key=$( (echo "$expat_v $curl_v $wx_v"; script_for_key; "$host-g++-posix" --version | head -1) | sha256sum | cut -c1-12)
if [ "$arch" = i686 ]; then
  export CFLAGS="-O2 -D_WIN32_WINNT=0x0501" CXXFLAGS="-O2 -D_WIN32_WINNT=0x0501"
fi
# winpthreads of Debian's mingw-w64 10.0.0 (the toolchain's own version),
# compiled straight from its sources: its configure would cost more than the
# twelve files. The static archive under both names the compiler driver may
# link, found before the toolchain's through the prefix's -L.
build_winpthreads() {
local s="$src/mingw-w64/mingw-w64-libraries/winpthreads" o="$work/winpthreads" c
mkdir -p "$o" "$prefix/lib"
for c in "$s"/src/*.c; do
  "$CC" $CFLAGS -Wall -DWIN32_LEAN_AND_MEAN -DIN_WINPTHREAD -DWINPTHREAD_DBG=1 -D__USE_MINGW_ANSI_STDIO=0 \
    -I"$s/include" -c "$c" -o "$o/$(basename "$c" .c).o"
done
rm -f "$prefix/lib/libwinpthread.a"
"$AR" rcs "$prefix/lib/libwinpthread.a" "$o"/*.o
cp "$prefix/lib/libwinpthread.a" "$prefix/lib/libpthread.a"
}
# <<< i686
prefix="$cache/$host-expat$expat_v-curl$curl_v-wx$wx_v-$key"
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

log="$cache/build-$host.log"
mkdir -p "$cache"
echo "building Windows dependencies for $host into $prefix (log: $log)" >&2
exec 3>&1 1>>"$log" 2>&1

src="$cache/src"
mkdir -p "$src"
"$here/fetch-sources.sh" "$src"
# >>> i686
if [ "$arch" = i686 ]; then "$here/fetch-sources.sh" "$src" winpthreads; fi
# <<< i686

work="$cache/work-$host"
# >>> i686
# Its own work folder: a build of another key may run beside it.
if [ "$arch" = i686 ]; then work="$work-$key"; fi
# <<< i686
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
export CC="$host-gcc-posix" CXX="$host-g++-posix" AR="$host-ar" RANLIB="$host-ranlib" RC="$host-windres"
zinc="/usr/$host/include"; zlib="/usr/$host/lib"
# Each phase's time goes to the log, so a slow one shows.
timed() { local t=$SECONDS; "$@"; echo "== $1: $((SECONDS - t)) s" >&2; }

# expat: CMake build; Debian's patches test XML_DTD == 1, so define both as 1.
build_expat() {
cp -a "$src/expat" "$work/expat"
cmake -S "$work/expat/expat" -B "$work/expat-build" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$CC" -DCMAKE_RC_COMPILER="$RC" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_TESTS=OFF \
  -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
sed -i -e 's/^#define XML_DTD *$/#define XML_DTD 1/' -e 's/^#define XML_NS *$/#define XML_NS 1/' \
  "$work/expat-build/expat_config.h"
cmake --build "$work/expat-build" -j"$jobs"
cmake --install "$work/expat-build"
}

# libcurl: library only, TLS through Windows' Schannel. It needs none of the
# others, so it builds beside them.
build_curl() {
cp -a "$src/curl" "$work/curl"
(cd "$work/curl" && ./configure --host="$host" --prefix="$prefix" --disable-dependency-tracking \
  --disable-shared --enable-static --with-schannel \
  --with-zlib="/usr/$host" --without-brotli --without-zstd --without-libidn2 \
  --without-libpsl --without-nghttp2 --without-librtmp --without-libssh2 \
  --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet \
  --disable-tftp --disable-pop3 --disable-imap --disable-smtp --disable-gopher \
  --disable-mqtt --disable-smb --disable-manual)
make -C "$work/curl/lib" -j"$jobs"
make -C "$work/curl/lib" install
make -C "$work/curl/include" install
}

# wxWidgets: base and xml, static, no GUI, against our expat and mingw zlib;
# no network classes (the scanner uploads through libcurl), no regular
# expressions (nothing here uses wxRegEx), no samples, and
# precompiled headers.
build_wx() {
cp -a "$src/wx" "$work/wx"
mkdir -p "$work/wx-build"
(cd "$work/wx-build" && "$work/wx/configure" --host="$host" --prefix="$prefix" \
  --disable-gui --disable-shared --enable-unicode --with-expat=sys --with-zlib=sys \
  --without-regex --without-libcurl --disable-webrequest --disable-tests \
  --without-subdirs --enable-pch --disable-sockets --disable-ipc --disable-protocols \
  --disable-url --disable-fs_inet \
  CPPFLAGS="-I$prefix/include -I$zinc" LDFLAGS="-L$prefix/lib -L$zlib")
make -C "$work/wx-build" -j"$jobs"
make -C "$work/wx-build" install
# The base-only install leaves this header out although wx/app.h includes it.
inc=$(ls -d "$prefix"/include/wx-3.2)
[ -f "$inc/wx/msw/init.h" ] || cp "$work/wx/include/wx/msw/init.h" "$inc/wx/msw/init.h"
}

timed build_curl > "$work/curl.log" 2>&1 &
curl_pid=$!
# >>> i686
if [ "$arch" = i686 ]; then timed build_winpthreads; fi
# <<< i686
timed build_expat
timed build_wx
curl_rc=0; wait "$curl_pid" || curl_rc=$?
cat "$work/curl.log"
[ "$curl_rc" -eq 0 ] || { echo "libcurl build failed ($curl_rc)" >&2; exit 1; }

rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix" >&3
