#!/usr/bin/env bash
# The desktop install under faults: an install killed at any moment and run again is whole,
# and the uninstall then leaves nothing; leftovers of builds and the user's own work in the
# stage are not installed; the catalogue names the installed home folders; the reports say
# what was kept and what was removed.
# Usage: install_interrupted_e2e.sh INSTALL_SH STAGE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8

install=$1
stage_src=$2

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e-install-faults

# A stage the user has worked in: a built example, a project of their own and its entry.
stage=$work/stage
cp -a "$stage_src" "$stage"
echo object >"$stage/examples/hello/hello.o"
mkdir -p "$stage/examples/mine"
echo 'int main(void) { return 0; }' >"$stage/examples/mine/mine.c"
printf '[mine]\r\nWorkFolder=examples/mine/\r\nMakeFile=mine.mak\r\n\r\n' >>"$stage/Morvane.ini"

# Stand-ins for mv and cp that kill the install at their n-th call (KILL_MV, KILL_CP).
mkdir -p "$work/bin"
for tool in mv cp; do
  real=$(command -v "$tool")
  cat >"$work/bin/$tool" <<WRAP
#!/bin/sh
count="\$KILL_DIR/$tool.count"
n=\$((\$(cat "\$count" 2>/dev/null || echo 0) + 1))
echo "\$n" >"\$count"
at=\${KILL_$(echo "$tool" | tr a-z A-Z):-0}
if [ "\$n" -eq "\$at" ]; then kill -9 "\$PPID"; exit 1; fi
exec $real "\$@"
WRAP
  chmod +x "$work/bin/$tool"
done

fresh_home() {
  rm -rf "$work/home" "$work/run" "$work/kill"
  mkdir -p "$work/home" "$work/run" "$work/kill"
  chmod 700 "$work/run"
}
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" KILL_DIR="$work/kill"
unset XDG_DATA_HOME XDG_CONFIG_HOME
folder="$HOME/.local/opt/morvane"
data="$HOME/.local/share"

# What must be gone after an uninstall of an untouched install.
expect_nothing_left() {
  [ ! -e "$folder" ] || fail "$1: the folder stays: $(cd "$folder" && find . | head -20)"
  [ ! -e "$data/applications" ] || fail "$1: left in applications: $(ls -A "$data/applications")"
  [ -z "$(find "$data" -type f 2>/dev/null)" ] || fail "$1: left: $(find "$data" -type f)"
}

# Killed at every stage of the work: while copying aside, and while moving into place.
fresh_home
PATH="$work/bin:$PATH" bash "$install" --from "$stage" >/dev/null 2>&1 || fail "the counted install"
moves=$(cat "$work/kill/mv.count")
copies=$(cat "$work/kill/cp.count")
bash "$install" --uninstall >/dev/null 2>&1 || fail "the uninstall of the counted install"
expect_nothing_left "a whole install"
kills=()
for at in 1 2 $((copies / 2)) $copies; do kills+=("KILL_CP=$at"); done
for at in 1 2 3 $((moves / 2)) $((moves - 1)) $moves; do kills+=("KILL_MV=$at"); done
for kill in "${kills[@]}"; do
  fresh_home
  env "$kill" PATH="$work/bin:$PATH" bash "$install" --from "$stage" >"$work/killed.log" 2>&1 &&
    fail "$kill: the install was not killed"
  bash "$install" --from "$stage" >"$work/again.log" 2>&1 || fail "$kill: the second run: $(cat "$work/again.log")"
  ! grep -q kept "$work/again.log" || fail "$kill: the second run kept files: $(grep kept "$work/again.log")"
  left=$(cd "$folder" && find . -name '.morvane-*' ! -name .morvane-installed)
  [ -z "$left" ] || fail "$kill: the second run left $left"
  # Every installed file is in the manifest.
  (cd "$folder" && find . -type f ! -name .morvane-installed | sed 's|^\./||' | sort) >"$work/files"
  sed 's/^[0-9a-f]*  //' "$folder/.morvane-installed" | grep -v '^/' | sort >"$work/listed"
  cmp -s "$work/files" "$work/listed" || fail "$kill: files and manifest differ: $(diff "$work/files" "$work/listed")"
  bash "$install" --uninstall >"$work/un.log" 2>&1 || fail "$kill: uninstall: $(cat "$work/un.log")"
  expect_nothing_left "$kill"
  # Killed and uninstalled without a second run.
  fresh_home
  env "$kill" PATH="$work/bin:$PATH" bash "$install" --from "$stage" >/dev/null 2>&1
  bash "$install" --uninstall >"$work/un.log" 2>&1 || [ ! -e "$folder" ] || fail "$kill: uninstall after the kill: $(cat "$work/un.log")"
  expect_nothing_left "$kill, then uninstall"
done
echo "e2e-install-faults: killed at ${#kills[@]} moments ($copies copies, $moves moves), run again and uninstalled: nothing left"

# What the install takes from the stage, and the catalogue it writes.
fresh_home
bash "$install" --from "$stage" >"$work/install.log" 2>&1 || fail "install: $(cat "$work/install.log")"
[ ! -e "$folder/examples/hello/hello.o" ] || fail "a build leftover was installed"
[ ! -e "$folder/examples/mine" ] || fail "the user's staged project was installed"
! grep -q '^\[mine\]' "$folder/Morvane.ini" || fail "the user's staged catalogue was installed"
grep -qxF "WorkFolder=$folder/examples/hello/"$'\r' "$folder/Morvane.ini" ||
  fail "the catalogue does not name the installed home folder: $(grep WorkFolder "$folder/Morvane.ini")"
while IFS= read -r line; do
  home=${line#WorkFolder=}
  home=${home%$'\r'}
  [ -d "$home" ] || fail "the catalogue's home folder $home does not exist"
done < <(grep '^WorkFolder=' "$folder/Morvane.ini")
[ -f "$folder/examples/hello/hello.mak" ] || fail "the example was not installed"

# The user changes the environment file: an update says it kept it.
echo 'MINE=1' >>"$folder/Morvane.env"
echo notes >"$folder/notes.txt"
bash "$install" --from "$stage" >"$work/update.log" 2>&1 || fail "update: $(cat "$work/update.log")"
grep -q "kept $folder/Morvane.env" "$work/update.log" || fail "the update did not name the kept environment file: $(cat "$work/update.log")"
grep -q 'MINE=1' "$folder/Morvane.env" || fail "the update replaced the environment file"

# The uninstall says what it removed, and that the folder stays with the user's files.
bash "$install" --uninstall >"$work/uninstall.log" 2>&1 || fail "uninstall: $(cat "$work/uninstall.log")"
grep -q "kept $folder/Morvane.env" "$work/uninstall.log" || fail "the uninstall did not name the kept file"
! grep -q 'removed the workbench' "$work/uninstall.log" ||
  fail "the uninstall says it removed the workbench, yet $folder stays: $(cat "$work/uninstall.log")"
[ -f "$folder/notes.txt" ] && [ -f "$folder/Morvane.env" ] || fail "the uninstall removed the user's files"
[ ! -e "$folder/Morvane" ] || fail "the program stays"
[ ! -e "$data/applications/mimeinfo.cache" ] || fail "mimeinfo.cache stays after the uninstall"
echo "e2e-install-faults: ok"
