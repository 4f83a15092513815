#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Only missing packages are installed; apt-get update runs once, and only then.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libsdl2-dev libgtk-3-dev libx11-dev
  libfreetype-dev libfontconfig-dev libfribidi-dev libharfbuzz-dev fonts-dejavu-core fonts-liberation2 fonts-wqy-zenhei unifont
  libpng-dev libjpeg62-turbo-dev libtiff-dev
  libsndfile1-dev libfluidsynth-dev fluid-soundfont-gm libmpg123-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libffi-dev libbz2-dev unicode-data rime-data-terra-pinyin rime-data-luna-pinyin rime-data-pinyin-simp
  libgs-dev
  libhyphen-dev hyphen-en-us hyphen-de hyphen-fr hyphen-es hyphen-pt-pt hyphen-it hyphen-nl
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang lld
  libcdio-dev libcdio-paranoia-dev
  libgif-dev libcairo2-dev lua5.4 bwbasic imagemagick libwmf-bin fonts-urw-base35 pstoedit xvfb
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
