#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a Debian 12 machine.
# Idempotent: packages already present are left as they are. Run as root (or with sudo).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  juce-modules-source
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libfontconfig1-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libasound2-dev libjack-jackd2-dev libxtst-dev
  fonts-dejavu-core fontconfig-config
  xvfb xauth
  jackd2
  python3
)
# Optional (scripts/test.sh sets SYLO_SETUP_HOST_CHECKS=1): what the checks that are otherwise skipped need: a
# real VST 2.4 host's plug-in scanner (Ardour's) for the check of the VST 2.4 build (with the
# variable set, a missing scanner fails that check), and a locale with a decimal comma
# (de_DE.UTF-8, made below) for the tests of texts under such a locale.
HOST_CHECKS="${SYLO_SETUP_HOST_CHECKS:-0}"
if [ "$HOST_CHECKS" = 1 ]; then
  PACKAGES+=(ardour locales)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$HOST_CHECKS" = 1 ] && ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "setup: making the locale de_DE.UTF-8"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
