# Sourced by the end-to-end scripts: a scratch folder ($work) removed on exit
# with the processes listed in $pids (ended with KILL_SIGNAL when set, else
# SIGTERM), and a poll. The Xvfb of start_xvfb always gets SIGTERM, after
# the rest, so that it removes its socket and lock file.
work=$(mktemp -d)
pids=()
# The screens in English, whatever the machine's locale.
export KESTRO_LANGUAGE=${KESTRO_LANGUAGE:-en}
xvfb_pid=
cleanup() {
  for p in "${pids[@]}"; do kill -"${KILL_SIGNAL:-TERM}" "$p" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# fail <reason>: says it, then what the script's own on_failure shows (a
# screenshot, its other logs), then the last lines of the kiosk's standard
# error but the camera thread's and of the simulator's output, where there
# are; exits 1.
fail() {
  echo "FAIL: $*"
  if declare -F on_failure >/dev/null; then on_failure; fi
  if [ -s "$work/kiosk.err" ]; then
    echo "--- kiosk stderr (last lines but the camera thread's)"
    grep -v "\[camera\]" "$work/kiosk.err" | tail -n 60
  fi
  if [ -s "$work/sim.log" ]; then
    echo "--- simulator"
    tail -n 20 "$work/sim.log"
  fi
  exit 1
}
# The kiosk's settings for a test run: a home of its own under $work, the
# server search on loopback only, OpenCV quiet, Qt on <platform> (xcb unless
# named).
kiosk_environment() {  # kiosk_environment [platform]
  export HOME=$work/home KESTRO_DISCOVERY_ADDRESS=127.0.0.1 OPENCV_LOG_LEVEL=ERROR
  export QT_QPA_PLATFORM=${1:-xcb}
  mkdir -p "$HOME"
}
wait_for() {  # wait_for <seconds> <command...>
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The program in an installed layout under $work whose log.yaml logs
# everything, so a whole run can be checked at debug level; sets $kiosk_bin.
install_debug_layout() {  # install_debug_layout <build-dir>
  local prefix=$work/prefix
  mkdir -p "$prefix/bin" "$prefix/share/kestro-attend" "$prefix/lib/kestro-attend"
  cp "$1/src/kestro-attend" "$prefix/bin/"
  cp "$1"/lib/kestro-attend/*.so "$prefix/lib/kestro-attend/"
  cp -r "$(dirname "${BASH_SOURCE[0]}")/../../resources" "$prefix/share/kestro-attend/resources"
  sed -i 's/^level: .*/level: debug/' "$prefix/share/kestro-attend/resources/log.yaml"
  kiosk_bin=$prefix/bin/kestro-attend
}
# An Xvfb screen of 1280x800 on the first free display number from <first>
# to <last>, ended on exit, its messages in $work/xvfb.log; sets DISPLAY.
# Fails when it does not answer. -noreset: an X server resets itself when its
# last client goes (a kiosk killed, or a probe like xdpyinfo ending), and a
# client that connects just then is refused now and again; kiosk PCs keep a
# client all along, tests do not.
start_xvfb() {  # start_xvfb <first> <last>
  local n display=
  for n in $(seq "$1" "$2"); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset >>"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  wait_for 10 xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}
# The scripts choose $port from 20000 to 31999, below the kernel's ephemeral
# ports (32768 up): those are taken by every outgoing connection and by the
# unit tests' servers on port 0, which may run at the same time.
# The simulator of <build-dir> on $port (token 24681357, discovery on the next
# port), its files in $work/sim, its output appended to $work/sim.log; further
# arguments are its options. Sets sim_pid; fails when it does not say it is up.
sim_starts=0
start_simulator() {  # start_simulator <build-dir> [options...]
  local build=$1; shift
  sim_starts=$((sim_starts + 1))
  "$build/tools/attendance-sim" --dir "$work/sim" --port "$port" --token 24681357 \
    --discovery-port $((port + 1)) "$@" >> "$work/sim.log" 2>&1 &
  sim_pid=$!
  pids+=($sim_pid)
  wait_for 10 sh -c "grep -c 'Registration token' '$work/sim.log' | grep -qx $sim_starts"
}
# $kiosk_bin in the background, its standard error appended to
# $work/kiosk.err. Sets kiosk_pid and window; fails when no window shows.
start_kiosk_window() {
  "$kiosk_bin" > /dev/null 2>> "$work/kiosk.err" &
  kiosk_pid=$!
  pids+=($kiosk_pid)
  wait_for 10 xdotool search --name "^Kestro Attend$" >/dev/null || return 1
  window=$(xdotool search --name "^Kestro Attend$" | head -1)
}
# Where the Yes button of the kiosk's question titled <title> lies on the
# screen: at the dialog's bottom right, at the layout's unscaled size. Sets
# YES_X and YES_Y; fails when no such question shows.
question_yes_point() {  # question_yes_point <title>
  local geometry
  geometry=$(xdotool search --name "^$1\$" getwindowgeometry --shell 2>/dev/null) || return 1
  eval "$geometry"
  YES_X=$((X + WIDTH - 70))
  YES_Y=$((Y + HEIGHT - 42))
}
