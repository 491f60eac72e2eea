#!/usr/bin/env bash
# Installs the workbench for this user: the program folder is copied to FOLDER (default
# ~/.local/opt/morvane), and a menu entry and the icon go under the user's XDG data folder.
#
#   scripts/install.sh [--from STAGE] [FOLDER]   install, or update an earlier install
#   scripts/install.sh --uninstall [FOLDER]      remove what an install added, nothing else
#
# Without --from, the programs are built first (scripts/setup.sh, scripts/build.sh) and taken
# from build/stage. The example catalogue, environment file and projects come from the source
# tree's examples, never from the stage (where the user may have built or changed them); the
# catalogue names the installed home folders in full. An update never replaces the catalogue
# (Morvane.ini), the environment file (Morvane.env) or any file changed since it was
# installed; the manifest FOLDER/.morvane-installed records what was installed and its
# checksum, and --uninstall removes only the files that still match it.
#
# All or nothing: the new files and their manifest are made aside first; a journal naming
# every file of the old and the new install is put in place before the first file moves, so
# that a run killed half-way is completed by the next run and undone by --uninstall.
set -euo pipefail

usage() {
  sed -n '2,8s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

from=""
uninstall=0
folder=""
while (($#)); do
  case "$1" in
    --from) (($# >= 2)) || usage; from=$2; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h | --help) usage ;;
    -*) usage ;;
    *) [ -z "$folder" ] || usage; folder=$1; shift ;;
  esac
done
[ -n "${HOME:-}" ] || { echo "install: HOME is not set" >&2; exit 1; }
folder=${folder:-$HOME/.local/opt/morvane}
case "$folder" in /*) ;; *) folder=$PWD/$folder ;; esac
folder=${folder%/}
data_home=${XDG_DATA_HOME:-}
# A relative folder counts as unset, as the desktop takes it.
case "$data_home" in /*) ;; *) data_home=$HOME/.local/share ;; esac
manifest=$folder/.morvane-installed
journal=$folder/.morvane-installing
menu_entry=$data_home/applications/morvane.desktop
source_root=$(cd "$(dirname "$0")/.." && pwd)

# Files the user owns once they exist: an update copies them only when they are missing.
is_user_file() {
  case "$1" in Morvane.ini | Morvane.env) return 0 ;; *) return 1 ;; esac
}

sum_of() { sha256sum "$1" | cut -d' ' -f1; }

# Every "SUM  PATH" line of the manifest and of an unfinished install's journal.
recorded_lines() {
  local f
  for f in "$manifest" "$journal"; do
    [ -f "$f" ] && cat -- "$f"
  done
  return 0
}

# The checksums recorded for a path, one a line (several after an unfinished update).
recorded_sums() {
  recorded_lines | awk -v p="$1" '{ s = $1; sub(/^[0-9a-f]+  /, ""); if ($0 == p) print s }'
}

# True when sum is one that an install recorded for path.
is_recorded() {
  recorded_sums "$1" | grep -qxF -- "$2"
}

full_path() {
  case "$1" in /*) printf '%s' "$1" ;; *) printf '%s' "$folder/$1" ;; esac
}

# The new files and manifests of a run that never finished.
remove_unfinished() {
  local d
  for d in "$folder"/.morvane-new.*; do
    [ -d "$d" ] && [ ! -L "$d" ] && rm -rf -- "$d"
  done
  return 0
}

# Removes the folders that held removed files and are empty now, up to (never) a top folder.
remove_empty_folders() {
  local d
  for d in "$@"; do
    while [ "$d" != "$folder" ] && [ "$d" != "$data_home/icons" ] &&
      [ "$d" != "$data_home/applications" ] && [ "$d" != / ] && rmdir "$d" 2>/dev/null; do
      d=$(dirname "$d")
    done
  done
  return 0
}

refresh_desktop() {
  local apps=$data_home/applications
  if command -v update-desktop-database >/dev/null && [ -d "$apps" ]; then
    update-desktop-database "$apps" >/dev/null 2>&1 || true
  fi
  # The cache the line above writes is of no use, and no longer ours to leave, once the
  # folder holds no menu entry.
  if [ -d "$apps" ] && [ -z "$(find "$apps" -maxdepth 1 -name '*.desktop' -print -quit)" ]; then
    rm -f -- "$apps/mimeinfo.cache"
    rmdir "$apps" 2>/dev/null || true
  fi
  if command -v gtk-update-icon-cache >/dev/null && [ -f "$data_home/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$data_home/icons/hicolor" >/dev/null 2>&1 || true
  fi
  [ -d "$data_home/icons/hicolor" ] && touch "$data_home/icons/hicolor"
  return 0
}

if ((uninstall)); then
  if [ ! -f "$manifest" ] && [ ! -f "$journal" ]; then
    if compgen -G "$folder/.morvane-new.*" >/dev/null; then
      remove_unfinished
      rmdir "$folder" 2>/dev/null || true
      echo "install: removed the files of an install that never finished from $folder"
      exit 0
    fi
    echo "install: nothing installed by this script in $folder" >&2
    exit 1
  fi
  removed=0
  kept=0
  dirs=()
  # Each path once, whichever manifest names it.
  while IFS= read -r path; do
    full=$(full_path "$path")
    # A folder made for a file that a killed install never moved there goes as well.
    dirs+=("$(dirname "$full")")
    [ -f "$full" ] || continue
    if is_recorded "$path" "$(sum_of "$full")"; then
      rm -f -- "$full"
      removed=$((removed + 1))
    else
      echo "install: kept $full (changed since it was installed)"
      kept=$((kept + 1))
    fi
  done < <(recorded_lines | sed 's/^[0-9a-f]*  //' | awk '!seen[$0]++')
  remove_unfinished
  rm -f -- "$manifest" "$journal"
  remove_empty_folders "${dirs[@]}"
  rmdir "$folder" 2>/dev/null || true
  refresh_desktop
  assoc=$data_home/applications/morvane-mak.desktop
  if [ -f "$assoc" ] && grep -qF "$folder/" "$assoc"; then
    echo "install: .mak files are still associated with $folder/Morvane;" \
      "remove it with 関連付削除 in the settings, or delete $assoc"
  fi
  if [ -d "$folder" ]; then
    echo "install: removed $removed installed files; $folder stays with $kept changed files" \
      "and the files that were never installed"
  else
    echo "install: removed the workbench ($removed files) and its folder $folder"
  fi
  exit 0
fi

examples=$source_root/examples
if [ ! -f "$examples/Morvane.ini" ] || [ ! -d "$examples/projects" ]; then
  echo "install: no example catalogue in $examples" >&2
  exit 1
fi
if [ -z "$from" ]; then
  cd "$source_root"
  scripts/setup.sh
  scripts/build.sh morvane_programs
  from=${MORVANE_BUILD_DIR:-build}/stage
fi
case "$from" in /*) ;; *) from=$PWD/$from ;; esac
from=${from%/}
[ -x "$from/Morvane" ] || { echo "install: no program in $from (build it first)" >&2; exit 1; }

# The menu entry runs the program by its full path: quoted by the desktop-entry rules, which
# have no form for a line break, and whose common launchers mishandle "%" in a program path.
case "$folder" in
  *[[:cntrl:]]* | *%*)
    echo "install: a folder whose name holds a control character or \"%\" cannot be named" \
      "in a menu entry: $folder" >&2
    exit 1
    ;;
esac
exec_path=$(printf '%s' "$folder/Morvane" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')

mkdir -p "$folder"
remove_unfinished
aside=$(mktemp -d "$folder/.morvane-new.XXXXXX")
trap 'rm -rf -- "$aside"' EXIT
new_manifest=$aside/manifest
: >"$new_manifest"
moves=$aside/moves
: >"$moves"
count=0

# Plans src for rel (a path relative to the folder, or an absolute one): copied aside unless
# what stands there is the same, the user's, or changed since it was installed; what will
# stand there afterwards is recorded.
install_file() {
  local src=$1 rel=$2 dest sum have recorded
  dest=$(full_path "$rel")
  sum=$(sum_of "$src")
  if [ -e "$dest" ] || [ -L "$dest" ]; then
    have=""
    [ -f "$dest" ] && have=$(sum_of "$dest")
    if is_user_file "$rel"; then
      recorded=$(recorded_sums "$rel" | head -1)
      if [ -n "$have" ] && is_recorded "$rel" "$have"; then recorded=$have; fi
      [ -n "$recorded" ] && printf '%s  %s\n' "$recorded" "$rel" >>"$new_manifest"
      [ "$have" = "$sum" ] ||
        echo "install: kept $dest (yours once installed); the new one is not copied"
      return 0
    fi
    if [ -n "$have" ] && [ "$have" = "$sum" ]; then
      printf '%s  %s\n' "$sum" "$rel" >>"$new_manifest"
      return 0
    fi
    if [ -z "$have" ] || [ -L "$dest" ] || ! is_recorded "$rel" "$have"; then
      echo "install: kept $dest (not the installed file); the new one is not copied"
      recorded=$(recorded_sums "$rel" | head -1)
      [ -n "$recorded" ] && printf '%s  %s\n' "$recorded" "$rel" >>"$new_manifest"
      return 0
    fi
  fi
  count=$((count + 1))
  cp -p -- "$src" "$aside/$count"
  printf '%s\0%s\0' "$aside/$count" "$dest" >>"$moves"
  printf '%s  %s\n' "$sum" "$rel" >>"$new_manifest"
}

# The programs and documents of the stage; not its catalogue, environment file or examples,
# which are the user's there, nor anything hidden.
while IFS= read -r -d '' f; do
  rel=${f#./}
  case "$rel" in
    *$'\n'* | Morvane.ini | Morvane.env | examples/* | .* | */.*) continue ;;
  esac
  install_file "$from/$rel" "$rel"
done < <(cd "$from" && find . -type f -print0 | sort -z)

# The examples as the source has them, the catalogue naming the installed folders.
catalogue=$aside/catalogue
sed -e "s|^WorkFolder=\([^/]\)|WorkFolder=$(printf '%s' "$folder/" | sed -e 's/[\\|&]/\\&/g')\1|" \
  "$examples/Morvane.ini" >"$catalogue"
install_file "$catalogue" Morvane.ini
[ -f "$examples/Morvane.env" ] && install_file "$examples/Morvane.env" Morvane.env
while IFS= read -r -d '' f; do
  rel=${f#./}
  case "$rel" in *$'\n'*) continue ;; esac
  install_file "$examples/projects/$rel" "examples/$rel"
done < <(cd "$examples/projects" && find . -type f -print0 | sort -z)

# The icon in the user's icon theme, and the menu entry.
for png in "$from"/icons/hicolor/*/apps/morvane.*; do
  [ -f "$png" ] || continue
  rel=${png#"$from/icons/"}
  install_file "$png" "$data_home/icons/$rel"
done
entry_file=$aside/morvane.desktop
cat >"$entry_file" <<ENTRY
[Desktop Entry]
Type=Application
Name=MorvaneW
GenericName=Build workbench
GenericName[ja]=ビルド作業台
Comment=Run the make of a project and jump to the lines of its messages
Comment[ja]=プロジェクトの make を実行し、メッセージの行へ移動します
Exec="$exec_path" %f
Icon=morvane
Terminal=false
Categories=Development;Building;
StartupNotify=true
ENTRY
if command -v desktop-file-validate >/dev/null && ! desktop-file-validate "$entry_file"; then
  echo "install: the menu entry does not validate" >&2
  exit 1
fi
install_file "$entry_file" "$menu_entry"

# Files of the earlier install that the new one no longer has, still as installed: they go.
obsolete=$aside/obsolete
: >"$obsolete"
while IFS= read -r path; do
  awk -v p="$path" '{ sub(/^[0-9a-f]+  /, ""); if ($0 == p) found = 1 } END { exit !found }' \
    "$new_manifest" && continue
  full=$(full_path "$path")
  if [ -f "$full" ] && is_recorded "$path" "$(sum_of "$full")"; then
    printf '%s\0' "$full" >>"$obsolete"
  fi
done < <(recorded_lines | sed 's/^[0-9a-f]*  //' | awk '!seen[$0]++')

# Into place: first the journal of everything the old and the new install may leave, then
# the files, then the manifest.
recorded_lines >"$aside/journal"
cat "$new_manifest" >>"$aside/journal"
sync -f "$aside/journal" 2>/dev/null || true
mv -f -- "$aside/journal" "$journal"
while IFS= read -r -d '' src && IFS= read -r -d '' dest; do
  mkdir -p -- "$(dirname "$dest")"
  mv -f -- "$src" "$dest"
done <"$moves"
dirs=()
while IFS= read -r -d '' full; do
  rm -f -- "$full"
  dirs+=("$(dirname "$full")")
done <"$obsolete"
remove_empty_folders "${dirs[@]}"
mv -f -- "$new_manifest" "$manifest"
rm -f -- "$journal"
rm -rf -- "$aside"
trap - EXIT
refresh_desktop
echo "install: the workbench is in $folder, with the menu entry $menu_entry"
