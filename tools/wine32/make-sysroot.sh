#!/usr/bin/env bash
# make-sysroot.sh: prints the folder of a private i386 sysroot in which
# 32-bit Wine runs under qemu-i386-static, and makes it first if needed.
# Debian's wine32:i386 and its i386 closure are fetched with apt-get download
# and unpacked with dpkg -x: never installed on this machine (installing them
# would upgrade host packages to matching versions). A complete sysroot is
# reused, like the dependency prefixes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${TALLYMOND_DEPS_CACHE:-$HOME/.cache/tallymond-deps}
host_wine=$(dpkg-query -W -f='${Version}' wine64)
preload_src="$here/guest-preload.c"
# Everything that changes the sysroot goes into the key.
key=$( (echo "$host_wine"; cat "$0" "$preload_src"; gcc --version | head -1) | sha256sum | cut -c1-12)
root="$cache/wine32-sysroot-$key"
if [ -f "$root/.complete" ]; then echo "$root"; exit 0; fi

mkdir -p "$cache"
exec 9>"$root.lock"
flock 9
if [ -f "$root/.complete" ]; then echo "$root"; exit 0; fi

log() { echo "wine32 sysroot: $*" >&2; }
export DEBIAN_FRONTEND=noninteractive
# The i386 package lists only; adding the architecture installs nothing.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture to apt's package lists"
  dpkg --add-architecture i386
  apt-get -o DPkg::Lock::Timeout=600 update -qq
elif ! apt-cache show wine32:i386 >/dev/null 2>&1; then
  apt-get -o DPkg::Lock::Timeout=600 update -qq
fi

# The closure as apt would install it: every package of architecture i386.
mapfile -t closure < <(apt-get install -s --no-install-recommends wine32:i386 |
  awk '/^Inst / && / \[i386\]\)/ { v = $3; sub(/^\(/, "", v); print $2 "=" v }')
[ ${#closure[@]} -gt 0 ] || { log "apt lists no i386 packages for wine32:i386"; exit 1; }
wine32=$(printf '%s\n' "${closure[@]}" | sed -n 's/^wine32:i386=//p')
# The 64-bit wineserver serves the 32-bit processes: same protocol, same version.
[ "$wine32" = "$host_wine" ] || { log "wine32:i386 $wine32 differs from wine64 $host_wine"; exit 1; }

work="$root.work"
rm -rf "$work"; mkdir -p "$work/debs" "$work/root"
log "fetching ${#closure[@]} i386 packages"
(cd "$work/debs" && apt-get download -q "${closure[@]}" >/dev/null 2>"$work/download.log") ||
  { cat "$work/download.log" >&2; exit 1; }
for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$work/root"; done
rm -rf "$work/debs"
sys="$work/root"
winedir="$sys/usr/lib/wine"

# Wine ignores WINELOADER: it re-executes <its folder>/wine for 32-bit
# children and <its folder>/wine64 for 64-bit ones. The i386 loader runs
# under the emulator, told its own name is this script's; wine64 is a copy
# (a link would resolve to the host's folder).
mv "$winedir/wine" "$winedir/wine.i386"
cat > "$winedir/wine" <<EOF
#!/bin/sh
exec /usr/bin/qemu-i386-static -L "$root/root" -0 "\$0" "$root/root/usr/lib/wine/wine.i386" "\$@"
EOF
chmod 755 "$winedir/wine"
cp /usr/lib/wine/wine64 "$winedir/wine64"
# The copy finds its unix libraries beside its folder, as the host's does.
mkdir -p "$sys/usr/lib/x86_64-linux-gnu"
ln -s /usr/lib/x86_64-linux-gnu/wine "$sys/usr/lib/x86_64-linux-gnu/wine"

# What libwine:i386's install script makes: mingw's zlib1.dll marked as a
# Wine builtin (user32.dll needs it).
in=/usr/i686-w64-mingw32/lib/zlib1.dll
out="$sys/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
{ head -c 64 "$in"; printf 'Wine builtin DLL'; printf '\0%.0s' $(seq 16); tail -c +97 "$in"; } > "$out"

# The guest library for the emulator's faults, loaded into every i386 process.
mkdir -p "$sys/usr/lib/i386-linux-gnu/tallymond"
gcc -m32 -O2 -fPIC -shared -nostdlib -ffreestanding -fno-stack-protector \
  -o "$sys/usr/lib/i386-linux-gnu/tallymond/guest-preload.so" "$preload_src"
echo /usr/lib/i386-linux-gnu/tallymond/guest-preload.so > "$sys/etc/ld.so.preload"

# The emulator does not redirect statx into the sysroot, so the i386 loader
# misses its library folders unless a cache lists them.
mkdir -p "$sys/etc/ld.so.conf.d"
printf '%s\n' 'include /etc/ld.so.conf.d/*.conf' /lib/i386-linux-gnu /usr/lib/i386-linux-gnu > "$sys/etc/ld.so.conf"
ldconfig -r "$sys"

touch "$sys/.complete"
rm -rf "$root"
mv "$work" "$root"
# The wrapper names the final folder; the marker goes last.
mv "$root/root/.complete" "$root/.complete"
log "ready: $root"
echo "$root"
