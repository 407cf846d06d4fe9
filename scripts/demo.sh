#!/usr/bin/env bash
# Installs what is missing, builds the stand-in host with murmel, and shows the
# chat as two people meet it: two kelvane-devhost processes (alice and bob, each
# with a profile and data folder of their own) find each other on this
# machine's loopback, trust each other, chat with delivery states and typing,
# send a picture (bob's preview is saved as a PNG), then both restart and find
# the same identities, trust and history. Both panels are printed as widget
# trees. A second, short part runs the stand-in host's own test plug-in.
#
# Announces go to 127.255.255.255 only; when the system allows it the hosts run
# in a network namespace of their own (with only a loopback), so that no other
# murmel on this machine joins in.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build/demo
out="$root/$build/demo-output"

if [ "${1:-}" != "--inside" ]; then
  bash scripts/setup.sh
  source scripts/configure.sh
  configure_tree "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=ON -DKELVANE_BUILD_BENCH=OFF
  cmake --build "$build" -j "$(nproc)" --target kelvane-devhost murmel devhost_probe
  rm -rf "$out"
  mkdir -p "$out"
  if unshare --net --map-root-user true 2>/dev/null; then
    exec unshare --net --map-root-user bash "$0" --inside
  fi
  echo "demo: no private network namespace here; the hosts use this machine's loopback"
  exec bash "$0" --inside
fi

# ---- inside: the two-host murmel demo ----
# A new namespace starts with its loopback down.
ip link set lo up 2>/dev/null || true
mkdir -p "$out"
devhost="$root/$build/devhost/kelvane-devhost"
murmel="$root/$build/plugins/murmel.so"

# A 120 x 100 picture in four colours for alice to send.
python3 - "$out/quadrants.png" <<'PY'
import struct, sys, zlib
w, h = 120, 100
rows = b""
for y in range(h):
    rows += b"\0"
    for x in range(w):
        right, bottom = x >= 60, y >= 50
        rows += bytes((255 if right == bottom else 0, 255 if right else 0, 255 if bottom else 0))
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY

cat > "$out/alice-1.devhost" <<SCRIPT
# alice opens murmel and waits for bob to show up.
open murmel
wait "bob is connected" 60
tree
click button:Trust
select list: 0
replace text_area: "Hello bob! A picture is coming."
click button:Send
wait Delivered 30
type text_area: "(alice is writing...)"
wait "hi alice" 30
replace text_area: ""
drop 0 $out/quadrants.png
wait "got the picture" 60
tree
replace text_area: "bye for now"
click button:Send
wait-log "Lost connection to bob" 30
quit
SCRIPT

cat > "$out/bob-1.devhost" <<SCRIPT
# bob opens murmel and waits for alice.
open murmel
wait "alice is connected" 60
click button:Trust
select list: 0
wait "Hello bob" 30
wait "alice is typing..." 30
tree
replace text_area: "hi alice"
click button:Send
wait Delivered 30
wait-log "Received: quadrants.png" 60
wait "canvas #" 10
canvas canvas: $out/bob-preview.png
replace text_area: "got the picture, thanks"
click button:Send
wait "bye for now" 30
frames 30
tree
notifications
quit
SCRIPT

cat > "$out/alice-2.devhost" <<SCRIPT
# After the restart: the same identity, no question about trust, the history.
open murmel
wait "\"Connected\" style=3" 60
select list: 0
replace text_area: "back again"
click button:Send
wait "welcome back" 30
tree
frames 30
quit
SCRIPT

cat > "$out/bob-2.devhost" <<SCRIPT
open murmel
wait "\"Connected\" style=3" 60
select list: 0
wait "back again" 30
replace text_area: "welcome back"
click button:Send
wait-log "Lost connection to alice" 30
tree
quit
SCRIPT

# One host per person, each with its own profile (configuration, vault) and
# application-data folder (chat and trust databases, downloads).
run_host() {
  local who=$1 script=$2
  env APPDATA="$out/$who/appdata" COMPUTERNAME="$who" KELVANE_MURMEL_BROADCAST=127.255.255.255 \
    "$devhost" --plugin "$murmel" --profile "$out/$who/profile" --script "$script" >"$script.out" 2>&1
}

run_round() {
  local round=$1 failed=0
  run_host alice "$out/alice-$round.devhost" &
  local alice=$!
  run_host bob "$out/bob-$round.devhost" &
  local bob=$!
  wait $alice || failed=1
  wait $bob || failed=1
  for who in alice bob; do
    echo
    echo "=================== $who's terminal ($( [ "$round" = 1 ] && echo first run || echo after the restart )) ==================="
    cat "$out/$who-$round.devhost.out"
  done
  return $failed
}

echo "demo: two murmel users, alice and bob, on one machine"
run_round 1
echo
echo "demo: both quit; now they start again"
run_round 2
echo
echo "demo: bob's preview of alice's picture: $out/bob-preview.png"
echo "demo: the picture in bob's downloads: $out/bob/appdata/kelvane/downloads/quadrants.png"
cmp "$out/quadrants.png" "$out/bob/appdata/kelvane/downloads/quadrants.png"

# ---- second part: the stand-in host's own test plug-in ----
cat > "$out/probe.devhost" <<SCRIPT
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
echo
echo "=================== the stand-in host and its test plug-in ==================="
"$devhost" --plugin "$root/$build/plugins/devhost_probe.so" --profile "$out/probe-profile" --script "$out/probe.devhost"
echo "demo: probe canvas saved to $out/canvas.png"
