#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the
# program needs. Idempotent: prints nothing when everything is there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format git
  # fuzzing: the libFuzzer and sanitizer run times of the default Clang
  # (the versioned package's name differs between Debian 12 and 13)
  libclang-rt-dev
  # libraries
  libgtk-4-dev libwebkitgtk-6.0-dev libsoup-3.0-dev nlohmann-json3-dev
  libbrotli-dev brotli libicu-dev libenchant-2-dev
  # tests and benchmarks (node runs the page-script tests)
  libgtest-dev libgmock-dev libbenchmark-dev nodejs
  # end-to-end runs: virtual display, session bus, input and window tools
  xvfb xauth dbus dbus-x11 at-spi2-core xdotool x11-utils x11-apps openbox
  imagemagick xdg-utils desktop-file-utils shared-mime-info appstream dpkg-dev
  # the paste test puts pictures and text on the clipboard: xclip, a small
  # X owner of its own (python3-xlib), a GTK 3 program's clipboard
  # (gir1.2-gtk-3.0), a Qt 5 program's (python3-pyqt5: 23 packages, 16.5 MiB
  # on top of the rest on Debian 13), and Wayland's (a headless weston,
  # wl-copy); the program reads X selections itself over XCB (libxcb1-dev)
  xclip python3-xlib gir1.2-gtk-3.0 python3-pyqt5 weston wl-clipboard libxcb1-dev
  python3 curl
  # the offline test's stand-in window (tkinter) and the permissions test's
  # immutable folder (chattr)
  python3-tk e2fsprogs
  # spelling dictionaries, for the spell checker's end-to-end tests (a
  # second language to choose in Edit ▸ Spelling)
  hunspell-en-us hunspell-de-de
  # the fake notification service and the file-drop test's drag source:
  # GLib and GTK 4 from the system's Python
  python3-gi gir1.2-gtk-4.0 libglib2.0-bin
  # the desktop's real parts, beside the fakes: the Settings portal with its
  # GTK back end and dconf (set through gsettings), and a notification daemon
  xdg-desktop-portal xdg-desktop-portal-gtk dconf-service dconf-cli
  dconf-gsettings-backend gsettings-desktop-schemas dunst
  # a sound server with a null source: the microphone of the media prompt's
  # end-to-end test (pactl watches its recording streams)
  pulseaudio pulseaudio-utils
  # packaging checks (devscripts: hardening-check)
  lintian devscripts
  # the program's translations: msgfmt compiles and checks the catalogues;
  # the language test runs in locales that `locales` generates (below)
  gettext locales
)

# Locales the language test runs the program in, generated once.
wanted_locales=(de_DE.UTF-8 fr_FR.UTF-8 ja_JP.UTF-8 he_IL.UTF-8)
ensure_locales() {
  local missing_locales=() l
  for l in "${wanted_locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || missing_locales+=("$l")
  done
  [ ${#missing_locales[@]} -eq 0 ] && return 0
  local SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "generating locales: ${missing_locales[*]}"
  for l in "${missing_locales[@]}"; do
    # Uncomment the line Debian ships, or add it when there is none.
    if grep -q "^# *$l UTF-8" /etc/locale.gen 2>/dev/null; then
      $SUDO sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    elif ! grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
  done
  $SUDO locale-gen >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_locales
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
# Several set-ups may share one machine (or one Debian 13 root): wait for
# another's package run to end rather than fail on its lock.
lock=(-o DPkg::Lock::Timeout=900)
$SUDO apt-get "${lock[@]}" update -qq
$SUDO apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
ensure_locales
