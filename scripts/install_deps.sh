#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
pkgs=(build-essential cmake ninja-build g++ clang libclang-rt-dev libgtest-dev libbenchmark-dev
      qt6-base-dev qt6-translations-l10n fonts-wqy-microhei fonts-liberation xauth xvfb x11-utils openbox
      xdotool libhyperscan-dev libcli11-dev nlohmann-json3-dev libssl-dev python3-jsonschema chromium ccache libsqlite3-dev
      cargo rustc librust-aho-corasick-dev libtomlplusplus-dev wamerican fortunes fortunes-zh python3-jieba publicsuffix)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
