#!/usr/bin/env bash
# Installs what is missing, builds the stand-in host and its test plug-in, and
# runs kelvane-devhost on it with a short script: the panel opens, its widget
# tree is printed, a few user actions run and the canvas is saved as a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/configure.sh
build=build/demo
configure_tree "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=ON -DKELVANE_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target kelvane-devhost devhost_probe

out="$build/demo-output"
rm -rf "$out"
mkdir -p "$out"
cat > "$out/demo.devhost" <<SCRIPT
# Open the test plug-in's panel and look at it.
open devhost_probe
tree 0
# Use it as a person would.
click Ping
type Name "demo user"
slide slider: 8
select dropdown: 1
activate #12 1
event theme.changed "{\"dark\":true}"
run devhost_probe.store_secret
# Draw the canvas and keep it.
canvas #13 $out/canvas.png
tree 0
log
SCRIPT

"$build/devhost/kelvane-devhost" --plugin "$build/plugins/devhost_probe.so" --profile "$out/profile" \
  --script "$out/demo.devhost"
echo "demo: canvas saved to $out/canvas.png, profile (config, vault, log) in $out/profile"
