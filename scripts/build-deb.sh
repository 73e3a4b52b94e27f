#!/usr/bin/env bash
# Builds the Debian package varkel_<version>_<arch>.deb in build/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
varkel_ensure_packages

cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVARKEL_TESTS=OFF -DVARKEL_BENCH=OFF
cmake --build build/package -j"$(nproc)"
(cd build/package && cpack -G DEB)
ls build/package/varkel_*.deb
