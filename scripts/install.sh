#!/usr/bin/env bash
# Installs the workbench for this user: the program folder is copied to FOLDER (default
# ~/.local/opt/morvane), and a menu entry and the icon go under the user's XDG data folder.
#
#   scripts/install.sh [--from STAGE] [FOLDER]   install, or update an earlier install
#   scripts/install.sh --uninstall [FOLDER]      remove what an install added, nothing else
#
# Without --from, the program is built first (scripts/setup.sh, scripts/build.sh) and taken
# from build/stage. An update never replaces the catalogue (Morvane.ini), the environment
# file (Morvane.env) or any file changed since it was installed; the manifest FOLDER/.morvane-
# installed records what was installed and its checksum, and --uninstall removes only the
# files that still match it.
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
menu_entry=$data_home/applications/morvane.desktop

# Files the user owns once they exist: an update copies them only when they are missing.
is_user_file() {
  case "$1" in Morvane.ini | Morvane.env) return 0 ;; *) return 1 ;; esac
}

sum_of() { sha256sum "$1" | cut -d' ' -f1; }

# The checksum the manifest recorded for a path, or nothing.
recorded_sum() {
  [ -f "$manifest" ] || return 0
  awk -v p="$1" '{ s = $1; sub(/^[0-9a-f]+  /, ""); if ($0 == p) print s }' "$manifest" | tail -1
}

# Removes the files the manifest names whose contents are still what was installed, then the
# folders that held them and are empty now (never the user's own folders, never a top folder).
remove_installed() {
  local sum path full d
  local -a dirs=()
  while IFS= read -r line; do
    sum=${line%%  *}
    path=${line#*  }
    case "$path" in /*) full=$path ;; *) full=$folder/$path ;; esac
    [ -f "$full" ] || continue
    if [ "$(sum_of "$full")" = "$sum" ]; then
      rm -f -- "$full"
      dirs+=("$(dirname "$full")")
    else
      echo "install: kept $full (changed since it was installed)"
    fi
  done <"$manifest"
  for d in "${dirs[@]}"; do
    while [ "$d" != "$folder" ] && [ "$d" != "$data_home/icons" ] &&
      [ "$d" != "$data_home/applications" ] && [ "$d" != / ] && rmdir "$d" 2>/dev/null; do
      d=$(dirname "$d")
    done
  done
}

refresh_desktop() {
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$data_home/applications" >/dev/null 2>&1 || true
  fi
  if command -v gtk-update-icon-cache >/dev/null && [ -f "$data_home/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$data_home/icons/hicolor" >/dev/null 2>&1 || true
  fi
  [ -d "$data_home/icons/hicolor" ] && touch "$data_home/icons/hicolor"
  return 0
}

if ((uninstall)); then
  [ -f "$manifest" ] || { echo "install: nothing installed by this script in $folder" >&2; exit 1; }
  remove_installed
  rm -f -- "$manifest"
  rmdir "$folder" 2>/dev/null || true
  refresh_desktop
  assoc=$data_home/applications/morvane-mak.desktop
  if [ -f "$assoc" ] && grep -qF "$folder/" "$assoc"; then
    echo "install: .mak files are still associated with $folder/Morvane;" \
      "remove it with 関連付削除 in the settings, or delete $assoc"
  fi
  echo "install: removed the workbench from $folder"
  exit 0
fi

if [ -z "$from" ]; then
  cd "$(dirname "$0")/.."
  scripts/setup.sh
  scripts/build.sh
  from=$PWD/build/stage
fi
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
new_manifest=$(mktemp "$folder/.morvane-installed.XXXXXX")
trap 'rm -f "$new_manifest"' EXIT

# Copies src to dest (a path relative to the folder, or an absolute one) unless the user has
# a file of their own there; records what stands there afterwards.
install_file() {
  local src=$1 rel=$2 dest recorded
  case "$rel" in /*) dest=$rel ;; *) dest=$folder/$rel ;; esac
  recorded=$(recorded_sum "$rel")
  if [ -e "$dest" ] || [ -L "$dest" ]; then
    if is_user_file "$rel"; then
      [ -n "$recorded" ] && printf '%s  %s\n' "$recorded" "$rel" >>"$new_manifest"
      return 0
    fi
    if [ -z "$recorded" ] || [ "$(sum_of "$dest")" != "$recorded" ]; then
      echo "install: kept $dest (not the installed file); the new one is not copied"
      [ -n "$recorded" ] && printf '%s  %s\n' "$recorded" "$rel" >>"$new_manifest"
      return 0
    fi
  fi
  mkdir -p "$(dirname "$dest")"
  local tmp
  tmp=$(mktemp "$(dirname "$dest")/.morvane-new.XXXXXX")
  cp -p -- "$src" "$tmp"
  mv -f -- "$tmp" "$dest"
  printf '%s  %s\n' "$(sum_of "$dest")" "$rel" >>"$new_manifest"
}

(cd "$from" && find . -type f ! -name '.morvane-*' -print0) |
  while IFS= read -r -d '' f; do
    rel=${f#./}
    case "$rel" in *$'\n'*) continue ;; esac
    install_file "$from/$rel" "$rel"
  done

# The icon in the user's icon theme, and the menu entry.
for png in "$from"/icons/hicolor/*/apps/morvane.*; do
  [ -f "$png" ] || continue
  rel=${png#"$from/icons/"}
  install_file "$png" "$data_home/icons/$rel"
done
entry_tmp=$(mktemp --suffix=.desktop)
cat >"$entry_tmp" <<ENTRY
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
if command -v desktop-file-validate >/dev/null && ! desktop-file-validate "$entry_tmp"; then
  echo "install: the menu entry does not validate" >&2
  rm -f "$entry_tmp"
  exit 1
fi
install_file "$entry_tmp" "$menu_entry"
rm -f "$entry_tmp"

mv -f -- "$new_manifest" "$manifest"
trap - EXIT
refresh_desktop
echo "install: the workbench is in $folder, with the menu entry $menu_entry"
