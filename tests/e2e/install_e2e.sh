#!/usr/bin/env bash
# The desktop install on a home of the test's own: the menu entry validates and names the
# installed program, which starts; an update keeps the user's catalogue and changed files and
# replaces the rest; the uninstall removes the entries and leaves the user's files.
# Usage: install_e2e.sh INSTALL_SH STAGE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8

install=$1
stage=$2

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e-install

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
data="$HOME/.local/share"
entry="$data/applications/morvane.desktop"

# The first install, to the default folder.
bash "$install" --from "$stage" >"$work/install1.log" 2>&1 || fail "install: $(cat "$work/install1.log")"
folder="$HOME/.local/opt/morvane"
for f in Morvane runhost tools/lineleap Morvane.ini readme.txt .morvane-installed; do
  [ -e "$folder/$f" ] || fail "$folder/$f was not installed"
done
desktop-file-validate "$entry" || fail "the menu entry does not validate"
grep -qxF "Exec=\"$folder/Morvane\" %f" "$entry" || fail "the menu entry runs: $(grep ^Exec "$entry")"
grep -qx 'Icon=morvane' "$entry" || fail "the menu entry has no icon"
for size in 16x16 32x32 48x48 256x256; do
  [ -f "$data/icons/hicolor/$size/apps/morvane.png" ] || fail "no $size icon in the icon theme"
done
[ -f "$data/icons/hicolor/scalable/apps/morvane.svg" ] || fail "no scalable icon"

# The installed program starts (the offscreen platform stands in for a desktop here).
QT_QPA_PLATFORM=offscreen "$folder/Morvane" >"$work/run.log" 2>&1 &
run_pid=$!
pids+=("$run_pid")
sleep 2
kill -0 "$run_pid" 2>/dev/null || fail "the installed program did not keep running: $(cat "$work/run.log")"
kill "$run_pid"
wait "$run_pid" 2>/dev/null
echo "e2e-install: installed to $folder; the menu entry validates and the program starts"

# The user works: the catalogue changes, a file of their own, an edited readme.
printf '[mine]\nWorkFolder=./\nMakeFile=my.mak\n' >"$folder/Morvane.ini"
echo notes >"$folder/notes.txt"
echo edited >>"$folder/readme.txt"
cp "$folder/readme.txt" "$work/readme.edited"

# A newer build: every file differs from the first.
cp -a "$stage" "$work/stage2"
for f in Morvane.txt Morvane.ini Morvane.env readme.txt; do echo "# new" >>"$work/stage2/$f"; done
bash "$install" --from "$work/stage2" >"$work/install2.log" 2>&1 || fail "update: $(cat "$work/install2.log")"
[ "$(cat "$folder/Morvane.ini")" = "$(printf '[mine]\nWorkFolder=./\nMakeFile=my.mak')" ] ||
  fail "the update replaced the user's catalogue"
cmp -s "$folder/readme.txt" "$work/readme.edited" || fail "the update replaced the edited readme"
cmp -s "$folder/Morvane.env" "$stage/Morvane.env" || fail "the update replaced the environment file"
cmp -s "$folder/Morvane.txt" "$work/stage2/Morvane.txt" || fail "the update kept an old program file"
[ "$(cat "$folder/notes.txt")" = notes ] || fail "the update touched the user's own file"
grep -q 'kept .*readme.txt' "$work/install2.log" || fail "the update did not say it kept the readme"
echo "e2e-install: an update kept the catalogue, the environment file and the changed readme"

bash "$install" --uninstall >"$work/uninstall.log" 2>&1 || fail "uninstall: $(cat "$work/uninstall.log")"
[ ! -e "$entry" ] || fail "the menu entry is still there"
[ -z "$(find "$data/icons" -name 'morvane.*' 2>/dev/null)" ] || fail "an icon is still there"
[ ! -e "$folder/Morvane" ] && [ ! -e "$folder/tools/lineleap" ] && [ ! -e "$folder/Morvane.txt" ] ||
  fail "program files are still there"
[ ! -e "$folder/.morvane-installed" ] || fail "the manifest is still there"
for f in Morvane.ini notes.txt readme.txt; do
  [ -f "$folder/$f" ] || fail "the uninstall removed the user's $f"
done
# The unchanged environment file was the install's: it goes.
[ ! -e "$folder/Morvane.env" ] || fail "the unchanged environment file is still there"
[ ! -e "$folder/tools" ] || fail "the emptied tools folder is still there"
echo "e2e-install: uninstall removed the entries and the program, and left the user's files"

# A folder with a blank in its name; one with "%" cannot be named in a menu entry.
bash "$install" --from "$stage" "$work/my apps/morvane" >"$work/blank.log" 2>&1 || fail "install to a folder with a blank: $(cat "$work/blank.log")"
desktop-file-validate "$entry" || fail "the menu entry for a folder with a blank does not validate"
grep -qxF "Exec=\"$work/my apps/morvane/Morvane\" %f" "$entry" || fail "Exec for a blank: $(grep ^Exec "$entry")"
bash "$install" --uninstall "$work/my apps/morvane" >/dev/null 2>&1 || fail "uninstall of the folder with a blank"
[ ! -e "$work/my apps/morvane" ] || fail "the folder with a blank is still there after the uninstall"
if bash "$install" --from "$stage" "$work/100%/morvane" >"$work/pct.log" 2>&1; then
  fail "installed to a folder with %"
fi
[ ! -e "$work/100%" ] || fail "the refused install left files"
# A relative XDG_DATA_HOME is ignored by the desktop: the entry goes to the default folder.
(cd "$work" && XDG_DATA_HOME=rel bash "$install" --from "$stage" "$work/rel-data/morvane") >"$work/rel.log" 2>&1 ||
  fail "install with a relative XDG_DATA_HOME: $(cat "$work/rel.log")"
[ -f "$entry" ] || fail "with a relative XDG_DATA_HOME the menu entry is not in $entry"
[ ! -e "$work/rel" ] || fail "with a relative XDG_DATA_HOME files went to $work/rel"
(cd "$work" && XDG_DATA_HOME=rel bash "$install" --uninstall "$work/rel-data/morvane") >/dev/null 2>&1 ||
  fail "uninstall with a relative XDG_DATA_HOME"
[ ! -e "$entry" ] || fail "the menu entry is still there after the uninstall"
echo "e2e-install: ok"
