#!/usr/bin/env bash
# Makes sure the system packages the build needs are installed. As root it
# installs what is missing (apt-get update once, then apt-get install -y);
# otherwise it prints the exact command to run and fails.
set -euo pipefail

# package:command pairs; a package is missing when its command is not found.
needs=(
  "cmake:cmake" "ninja-build:ninja" "g++:g++" "bison:bison"
  "clang-16:clang-16" "llvm-16:llvm-as-16" "libgtest-dev:" "python3:python3"
  "time:/usr/bin/time" "bsdutils:script" "binutils:ar" "vim:vim" "man-db:man"
  "zlib1g-dev:" "graphviz:dot" "chromium:chromium" "chromium-driver:chromedriver"
  "util-linux:taskset" "valgrind:valgrind"
)
missing=()
for pair in "${needs[@]}"; do
  pkg=${pair%%:*}
  cmd=${pair#*:}
  if [[ -n $cmd ]]; then
    command -v "$cmd" >/dev/null 2>&1 || missing+=("$pkg")
  else
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) == 0 ]]; then
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "Missing system packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
