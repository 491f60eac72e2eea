#!/usr/bin/env bash
# Captures the logs of the tool-report corpus: real runs over the projects under src/ (the Rust
# book's listings, Go's container packages, zlib's zpipe example, JDK sources, scripts of
# Debian's gzip, bzip2 and sensible-utils, npm packages, CPython's colorsys; the bugs they show
# are marked where they were put in), in /tmp/mrvt, the root that the logs name as @ROOT@.
# Needs cargo, go, javac and java (a JDK whose src.zip the jdk/ tree came from: JAVA_HOME),
# gcc with the sanitizers, ninja, gdb, valgrind, shellcheck, pytest-3 and eslint (ESLINT, from
# npm). The tests read the captured logs and need none of these; `scripts/setup.sh --capture`
# installs the Debian ones.
# Usage: capture.sh [NAME...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=/tmp/mrvt
rm -rf "$root" && mkdir -p "$root" && cp -r "$here/src/." "$root/"
out="$here/logs"
mkdir -p "$out"
export CARGO_TARGET_DIR=/tmp/mrvt-target CARGO_TERM_COLOR=never GOFLAGS=-count=1
JAVA_HOME=${JAVA_HOME:-/usr/lib/jvm/temurin-25-jdk-amd64}
ESLINT=${ESLINT:-eslint}
only=" $* "
capture() {
  local name=$1 dir=$2
  shift 2
  if [ "$only" != "  " ] && [[ "$only" != *" $name "* ]]; then return; fi
  (cd "$root/$dir" && "$@") >"$out/$name.raw" 2>&1
  sed -e "s|$root|@ROOT@|g" "$out/$name.raw" >"$out/$name.log"
  rm -f "$out/$name.raw"
}
C=(env LC_ALL=C)
printf 'hello\n' >/tmp/mrvt-in.txt
capture rust-build . "${C[@]}" cargo build --manifest-path rust/variables/Cargo.toml --bins
capture rust-test . "${C[@]}" RUST_BACKTRACE=1 cargo test --manifest-path rust/adder/Cargo.toml --no-fail-fast
capture rust-doctest . "${C[@]}" cargo test --manifest-path rust/my_crate/Cargo.toml
capture go-test go "${C[@]}" go test ./...
capture go-test-verbose go "${C[@]}" go test -v ./ring
capture java-trace java sh -c "$JAVA_HOME/bin/javac -d /tmp/mrvt-classes src/main/java/org/example/app/Main.java && $JAVA_HOME/bin/java -cp /tmp/mrvt-classes org.example.app.Main"
capture asan c sh -c "ninja -C out/asan && for b in a u; do ZPIPE_BUG=\$b out/asan/zpipe </tmp/mrvt-in.txt >/dev/null; done"
(cd "$root/c" && ninja -C out/asan >/dev/null)
(cd "$root/c/out/asan" && ninja -t compdb >compile_commands.json && sed "s|$root|@ROOT@|g" compile_commands.json >"$here/src/c/out/asan/compile_commands.json")
capture asan-run c sh -c "ZPIPE_BUG=a out/asan/zpipe </tmp/mrvt-in.txt >/dev/null"
(cd "$root/c" && ninja -C out/plain >/dev/null)
(cd "$root/c/out/plain" && ninja -t compdb >compile_commands.json && sed "s|$root|@ROOT@|g" compile_commands.json >"$here/src/c/out/plain/compile_commands.json")
capture gdb c env ZPIPE_BUG=s gdb -q -batch -ex "run </tmp/mrvt-in.txt >/dev/null" -ex bt out/plain/zpipe
capture valgrind c sh -c "ZPIPE_BUG=v valgrind -q out/plain/zpipe </tmp/mrvt-in.txt >/dev/null"
capture two-folders vg "${C[@]}" sh -c "make -C build && valgrind -q build/prog; build/prog-asan"
capture shellcheck . shellcheck scripts/bzdiff scripts/select-editor scripts/zless
capture eslint js "$ESLINT" .
capture pytest py sh -c "pytest-3 -p no:cacheprovider test_colorsys.py; pytest-3 -p no:cacheprovider test_colorsys_ok.py"
capture make-kbuild mk "${C[@]}" make -k -C kb
capture make-sync-quiet mk/lapack "${C[@]}" make -O -j4
