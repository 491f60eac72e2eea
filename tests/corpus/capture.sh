#!/usr/bin/env bash
# Captures the corpus logs: real builds of the projects under src/, run in /tmp/mrvc (the root
# that the logs name as @ROOT@). Needs gcc, g++, clang, lld, gold, make, cmake, ninja, as,
# python3, the Free Pascal compiler (Debian's fp-compiler) and, for the Japanese logs,
# gcc-12-locales; scripts/setup.sh installs all but fp-compiler and lld, which only this script
# uses. The tests read the captured logs and need none of these beyond the system C++ headers.
# Usage: capture.sh [NAME...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=/tmp/mrvc
rm -rf "$root" && mkdir -p "$root" && cp -r "$here/src/." "$root/"
out="$here/logs"
mkdir -p "$out"

# Runs a command in a folder (relative to the root) into logs/NAME.log; with names given on
# the command line, only those logs are captured again.
only=" $* "
capture() {
  local name=$1 dir=$2
  shift 2
  if [ "$only" != "  " ] && [[ "$only" != *" $name "* ]]; then return; fi
  (cd "$root/$dir" && "$@") >"$out/$name.raw" 2>&1
  sed -e "s|$root|@ROOT@|g" -e 's|/tmp/cc[A-Za-z0-9]*\.o|/tmp/ccXXXXXX.o|g' -e 's|/tmp/\([A-Za-z0-9_]*\)-[0-9a-f]\{6\}\.o|/tmp/\1-XXXXXX.o|g' "$out/$name.raw" >"$out/$name.log"
  rm -f "$out/$name.raw"
  (cd "$root/calc" && make -s clean >/dev/null 2>&1)
  rm -f "$root/opt/copy.o"
  (cd "$root/zex" && rm -f zlib/zpipe zlib/gzjoin zlib/gzappend zlib/zran.o xz/01_compress_easy xz/02_decompress xz/03_compress_custom)
}

C=(env LC_ALL=C)
JA=(env LC_ALL=C.UTF-8 LANGUAGE=ja)
capture make-gcc-c calc "${C[@]}" make -k
capture make-gcc-ja calc "${JA[@]}" make -k
capture make-gcc-colour calc "${C[@]}" CFLAGS=-fdiagnostics-color=always make -k
capture make-clang-colour calc "${C[@]}" CC=clang CFLAGS=-fcolor-diagnostics make -k
capture make-parallel calc "${C[@]}" make -k -j4 -f Makefile.par
capture make-parallel-sync calc "${C[@]}" make -k -j4 -O -f Makefile.par
capture make-parallel-top calc "${C[@]}" make -k -j4 par
capture make-dash-c . "${C[@]}" make -k -C calc/lib
capture make-dash-c-ja . "${JA[@]}" make -k -C calc/app
capture zex-c zex "${C[@]}" make -k
capture zex-ja zex "${JA[@]}" make -k
capture zex-clang-colour zex "${C[@]}" make -k "CC=clang -fcolor-diagnostics"
capture link-lld . "${C[@]}" CC=clang CFLAGS=-fuse-ld=lld make -k -C calc/app
capture link-gold . "${C[@]}" CFLAGS=-fuse-ld=gold make -k -C calc/app
capture optimiser . "${C[@]}" make -k -C opt
capture optimiser-ja . "${JA[@]}" make -k -C opt
capture python calc "${C[@]}" make check
capture pascal calc "${C[@]}" make conv
capture cmake-configure shapes "${C[@]}" cmake -S . -B build-bad -DSHAPES_BROKEN=ON
"${C[@]}" cmake -S "$root/shapes" -B "$root/shapes/build" >/dev/null 2>&1
capture cmake-build shapes "${C[@]}" cmake --build build -- -k
capture cmake-make-c shapes "${C[@]}" make -k -C build
"${C[@]}" cmake -S "$root/shapes" -B "$root/shapes/build-colour" \
  -DCMAKE_CXX_FLAGS=-fdiagnostics-color=always >/dev/null 2>&1
capture cmake-make-colour shapes "${C[@]}" CLICOLOR_FORCE=1 make -k -C build-colour
"${C[@]}" cmake -S "$root/shapes" -B "$root/shapes/build-ninja" -G Ninja >/dev/null 2>&1
capture cmake-ninja shapes "${C[@]}" ninja -C build-ninja -k 0
capture cmake-ninja-ja shapes "${JA[@]}" ninja -C build-ninja -k 0
