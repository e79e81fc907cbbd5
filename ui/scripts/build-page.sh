#!/usr/bin/env bash
# Builds the page and writes the C++ source that embeds it.
# Usage: build-page.sh <output folder>   (gets dist/ and embedded_page.cpp)
set -euo pipefail
out=$1
cd "$(dirname "$0")/.."
source ../scripts/node-env
# A worktree that never ran scripts/setup still builds: install from the
# lockfile, exactly as setup does.
if [[ ! -f node_modules/.lock-stamp ]] || ! cmp -s package-lock.json node_modules/.lock-stamp; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.lock-stamp
fi
npx --no-install tsc --noEmit -p .
npx --no-install vite build --logLevel warn --outDir "$out/dist" --emptyOutDir
node scripts/embed.mjs "$out/dist" "$out/embedded_page.cpp"
