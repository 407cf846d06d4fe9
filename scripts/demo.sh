#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree (every plug-in, the
# stand-in host and the vistrel tool, in build/release), and shows the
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
build=build/release
out="$root/$build/demo-output"

if [ "${1:-}" != "--inside" ]; then
  bash scripts/setup.sh
  source scripts/configure.sh
  # The whole optimised tree (every plug-in, the host, the vistrel tool), as
  # scripts/bench.sh and CI build it.
  build_release_tree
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

# One host per person, each with its own profile (configuration, vault) and
# application-data folder (chat and trust databases, downloads). Each reads its
# commands from a pipe and keeps running frames while it waits for the next
# (--live), as a terminal does; what it prints goes to a file.
start_host() {
  local who=$1 round=$2
  rm -f "$out/$who.in"
  mkfifo "$out/$who.in"
  env APPDATA="$out/$who/appdata" COMPUTERNAME="$who" KELVANE_MURMEL_BROADCAST=127.255.255.255 \
    "$devhost" --plugin "$murmel" --profile "$out/$who/profile" --live --echo --fps 60 \
    <"$out/$who.in" >"$out/$who-$round.out" 2>&1 &
  eval "${who}_pid=$!"
  exec {fd}>"$out/$who.in"
  eval "${who}_fd=$fd"
}

# Commands for one host, one per line.
tell() {
  local who=$1 fd
  fd=$(eval echo "\$${who}_fd")
  cat >&"$fd"
}

# Waits (at most 120 s) until a host has printed the line "@@ MARK".
await() {
  local who=$1 mark=$2 round=$3
  for _ in $(seq 1200); do
    grep -qx "@@ $mark" "$out/$who-$round.out" 2>/dev/null && return 0
    if ! kill -0 "$(eval echo "\$${who}_pid")" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "demo: $who did not get to \"$mark\"" >&2
  return 1
}

# Both hosts at a mark; otherwise they are stopped, what they printed is shown
# and the demo ends.
await_both() {
  local mark=$1 round=$2
  if await alice "$mark" "$round" && await bob "$mark" "$round"; then return 0; fi
  for who in alice bob; do
    kill "$(eval echo "\$${who}_pid")" 2>/dev/null || true
    echo "=================== $who's terminal (stopped) ==================="
    cat "$out/$who-$round.out"
  done
  exit 1
}

# Ends both hosts and shows what each printed; fails when a command failed.
finish_round() {
  local round=$1 title=$2 failed=0
  for who in alice bob; do
    local fd pid
    fd=$(eval echo "\$${who}_fd")
    pid=$(eval echo "\$${who}_pid")
    exec {fd}>&-
    wait "$pid" || failed=1
  done
  for who in alice bob; do
    echo
    echo "=================== $who's terminal ($title) ==================="
    grep -v '^@@ \|^> echo @@ ' "$out/$who-$round.out" || true
  done
  return $failed
}

echo "demo: two murmel users, alice and bob, on one machine"
start_host alice 1
start_host bob 1
# Each is asked about the other and answers Trust; only when both have
# decided does anyone write (an untrusted peer's message is dropped, not kept).
tell alice <<CMDS
open murmel
wait "bob is connected" 60
tree
click button:Trust
wait-log "Trusted bob"
echo @@ trusted
CMDS
tell bob <<CMDS
open murmel
wait "alice is connected" 60
click button:Trust
wait-log "Trusted alice"
echo @@ trusted
CMDS
await_both trusted 1
tell alice <<CMDS
select list: 0
replace text_area: "Hello bob! A picture is coming."
click button:Send
wait "• Sent\"" 30
tree
wait-gone "• Sent\"" 30
type text_area: "(alice is writing...)"
wait "hi alice" 30
replace text_area: ""
drop 0 $out/quadrants.png
wait "got the picture" 60
tree
replace text_area: "bye for now"
click button:Send
wait-gone "• Sent\"" 30
echo @@ done
CMDS
tell bob <<CMDS
select list: 0
wait "Hello bob" 30
wait "alice is typing..." 30
tree
replace text_area: "hi alice"
click button:Send
wait-gone "• Sent\"" 30
wait-log "Received: quadrants.png" 60
wait "canvas #" 10
canvas canvas: $out/bob-preview.png
replace text_area: "got the picture, thanks"
click button:Send
wait "bye for now" 30
echo @@ done
CMDS
await_both done 1
tell bob <<CMDS
tree
notifications
quit
CMDS
tell alice <<CMDS
quit
CMDS
finish_round 1 "first run"

echo
echo "demo: both quit; now they start again"
start_host alice 2
start_host bob 2
# Both dial each other when they start together; each side then drops one of
# the two connections. A message written in that moment into the connection
# that is dropped goes again on the one that stays; both wait to be connected.
for who in alice bob; do
  tell $who <<CMDS
open murmel
wait "\"Connected\" style=3" 60
echo @@ connected
CMDS
done
await_both connected 2
tell alice <<CMDS
select list: 0
replace text_area: "back again"
click button:Send
wait "welcome back" 30
tree
echo @@ done
CMDS
tell bob <<CMDS
select list: 0
wait "back again" 30
replace text_area: "welcome back"
click button:Send
wait-gone "• Sent\"" 30
echo @@ done
CMDS
await_both done 2
tell bob <<CMDS
tree
quit
CMDS
tell alice <<CMDS
quit
CMDS
finish_round 2 "after the restart"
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
