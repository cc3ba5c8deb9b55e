# Sourced by the 32-bit Wine runners: the sysroot and the environment in
# which its Wine runs under qemu-i386-static. Sets WINE32_SYSROOT, WINE32
# (the i386 loader's wrapper), WINE32_WOW64 (the 64-bit loader beside it)
# and WINE32_SERVER.
WINE32_SYSROOT=$("$(dirname "${BASH_SOURCE[0]}")/make-sysroot.sh") || return 1
WINE32="$WINE32_SYSROOT/root/usr/lib/wine/wine"
WINE32_WOW64="$WINE32_SYSROOT/root/usr/lib/wine/wine64"
WINE32_SERVER=/usr/lib/wine/wineserver64
# No wine-preloader is packaged: the loader must not re-execute through it.
export WINELOADERNOEXEC=1
export WINESERVER=$WINE32_SERVER
# Lets the 64-bit wineboot fill syswow64 from the i386 DLLs.
export WINEDLLPATH="$WINE32_SYSROOT/root/usr/lib/i386-linux-gnu/wine"
export WINEDEBUG=${WINEDEBUG:--all}
# Wine takes the code page from the locale: the tests and scans expect 1252.
export LC_ALL=C.UTF-8
# No debugger on a crash: a crash ends the process instead of waiting.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
# The processor the programs see is the emulator's: tests comparing it with the host's skip.
export TALLYMOND_EMULATED_CPU=qemu-i386-static
