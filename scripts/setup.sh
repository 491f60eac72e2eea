#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-xkb-dev libx11-dev libx11-xcb-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev llvm
  fonts-ipafont-gothic
  xvfb xdotool x11-utils x11-xkb-utils x11-xserver-utils xterm xauth openbox
  qt6-translations-l10n
  xdg-utils shared-mime-info desktop-file-utils
  strace
  dunst dbus-daemon dbus-bin
  gcc-12-locales
  distcc distcc-pump ccache icecc
)
# Only the capture of the tag-jump corpus runs these (tests/corpus/tools/capture.sh); the tests
# read the captured logs. `scripts/setup.sh --capture` adds them.
CAPTURE_PACKAGES=(golang-go python3-pytest shellcheck valgrind gdb default-jdk-headless)
if [ "${1:-}" = "--capture" ]; then
  PACKAGES+=("${CAPTURE_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: sudo is not installed; run this once as root: su -c scripts/setup.sh" >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=300 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
fi
