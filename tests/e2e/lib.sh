# Shared helpers for the end-to-end tests: the real game in a real X window
# under Xvfb, driven with xdotool and watched through screenshots.
#
#   source lib.sh <game binary> <source dir> <build dir>
#
# Sets GAME_BIN, SRC_DIR, BUILD_DIR and E2E_TMP (removed on exit, together
# with Xvfb and any game still running).

GAME_BIN=$(readlink -f "$1")
SRC_DIR=$(readlink -f "$2")
BUILD_DIR=$(readlink -f "$3")
E2E_TMP=$(mktemp -d /tmp/tamafuri-e2e.XXXXXX)
XVFB_PID=
GAME_PID=
GAME_DIR=
WID=

e2e_cleanup() {
    if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then
        kill -KILL "$GAME_PID" 2>/dev/null
        wait "$GAME_PID" 2>/dev/null
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -s "$E2E_TMP/game.err" ]; then
        echo "--- game's standard error:" >&2
        cat "$E2E_TMP/game.err" >&2
    fi
    exit 1
}

e2e_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || e2e_fail "$tool is not installed"
    done
}

e2e_need Xvfb xdpyinfo xdotool import python3
# The system's interpreter starts faster than a version manager's shim.
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3
[ -x "$GAME_BIN" ] || e2e_fail "no game binary at $GAME_BIN"
[ -x "$BUILD_DIR/make_sounds" ] || e2e_fail "no make_sounds in $BUILD_DIR"

# Starts Xvfb on a free display number (the server picks it and reports it,
# so tests running side by side never share a display) and exports DISPLAY.
# Argument: the screen as WIDTHxHEIGHTxDEPTH (1024x768x24 unless given).
e2e_start_xvfb() {
    local n i
    Xvfb -displayfd 1 -screen 0 "${1:-1024x768x24}" -nolisten tcp >"$E2E_TMP/xvfb.display" 2>"$E2E_TMP/xvfb.log" &
    XVFB_PID=$!
    for i in $(seq 200); do
        n=$(head -n 1 "$E2E_TMP/xvfb.display" 2>/dev/null)
        if [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
            export DISPLAY=":$n"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    e2e_fail "cannot start Xvfb: $(tail -n 3 "$E2E_TMP/xvfb.log")"
}

# A fresh game folder: the binary, the generated sounds, the settings files
# and an empty Save_data. Arguments: characters in "screen" (1 = windowed)
# and in "speed" (empty = no file).
e2e_prepare_folder() {
    local screen_chars=${1:-1} speed_chars=${2:-}
    GAME_DIR="$E2E_TMP/game"
    mkdir -p "$GAME_DIR/Configuration_data" "$GAME_DIR/Save_data" || e2e_fail "cannot make $GAME_DIR"
    ln -sf "$GAME_BIN" "$GAME_DIR/tamafuri"
    "$BUILD_DIR/make_sounds" "$GAME_DIR" || e2e_fail "make_sounds failed"
    head -c "$screen_chars" /dev/zero | tr '\0' 'x' >"$GAME_DIR/Configuration_data/screen"
    if [ -n "$speed_chars" ]; then
        head -c "$speed_chars" /dev/zero | tr '\0' 'x' >"$GAME_DIR/Configuration_data/speed"
    fi
}

# Starts the game in its folder, silent unless SDL_AUDIODRIVER says
# otherwise; extra NAME=VALUE arguments go into its environment.
e2e_start_game() {
    (cd "$GAME_DIR" && exec env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$@" ./tamafuri \
        >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    GAME_PID=$!
}

# Finds the game's window (WID) and gives it the keyboard focus.
e2e_find_window() {
    WID=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tamafuri$' 2>/dev/null | head -n 1)
    [ -n "$WID" ] || e2e_fail "the game's window did not appear"
    xdotool windowfocus --sync "$WID" || e2e_fail "cannot focus the window"
}

e2e_press() {
    xdotool keydown "$1"
    sleep 0.05
    xdotool keyup "$1"
    sleep 0.15
}

# The shortest press there is: the key goes down and up while the game is
# stopped, so both reach it together when it runs on.
e2e_tap() {
    kill -STOP "$GAME_PID"
    xdotool key --delay 0 "$1"
    sleep 0.1
    kill -CONT "$GAME_PID"
    sleep 0.15
}

# Saves the window's picture as PPM.
e2e_snapshot() {
    import -window "$WID" ppm:- >"$1" 2>/dev/null || e2e_fail "cannot take a screenshot"
}

# Reads a PPM screenshot. Coordinates are the game's: the picture may be
# scaled up and centred in the window. 16-bit samples (maxval 65535) are
# taken by their high byte.
cat >"$E2E_TMP/ppm.py" <<'EOF'
import sys

def read(path):
    """(width, height, RGB bytes, 8 bits a sample) of a binary PPM."""
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6":
        sys.exit("not a binary PPM")
    w, h, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    body = data[pos + 1:]
    if maxval > 255:  # 16-bit samples: their high bytes
        body = body[0::2]
    return w, h, body[:w * h * 3]

def load(path):
    w, h, body = read(path)
    k = max(1, min(w // 640, h // 480))
    ox, oy = (w - 640 * k) // 2, (h - 480 * k) // 2

    def pixel(x, y):
        at = ((oy + y * k) * w + ox + x * k) * 3
        return tuple(body[at:at + 3])
    return pixel

if __name__ == "__main__":
    pixel = load(sys.argv[2])
    a = list(map(int, sys.argv[3:]))
    if sys.argv[1] == "pixels":
        for x, y in zip(a[0::2], a[1::2]):
            print(*pixel(x, y))
    else:
        x1, y1, x2, y2, want = a[0], a[1], a[2], a[3], tuple(a[4:7])
        print(sum(pixel(x, y) == want for y in range(y1, y2) for x in range(x1, x2)))
EOF

cat >"$E2E_TMP/compare.py" <<'EOF'
# compare.py REFERENCE SHOT X Y W H: SHOT shows REFERENCE (640 x 480) in the
# rectangle (X, Y, W, H), destination pixel (x, y) showing the reference's
# (x * 640 // W, y * 480 // H), and black everywhere else. Prints nothing
# and exits 0 when so; otherwise says where it is not.
import os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ppm import read as load

rw, rh, ref = load(sys.argv[1])
sw, sh, shot = load(sys.argv[2])
X, Y, W, H = map(int, sys.argv[3:7])
if (rw, rh) != (640, 480):
    sys.exit("the reference is %d x %d, not 640 x 480" % (rw, rh))
if X < 0 or Y < 0 or X + W > sw or Y + H > sh:
    sys.exit("the picture does not fit the %d x %d screenshot" % (sw, sh))
black = bytes(3)
columns = [x * 640 // W for x in range(W)]
for y in range(sh):
    row = shot[y * sw * 3:(y + 1) * sw * 3]
    if Y <= y < Y + H:
        sy = (y - Y) * 480 // H
        src = ref[sy * 640 * 3:(sy + 1) * 640 * 3]
        want = b"".join(src[c * 3:c * 3 + 3] for c in columns)
        got = row[X * 3:(X + W) * 3]
        if got != want:
            x = next(i for i in range(W) if got[i * 3:i * 3 + 3] != want[i * 3:i * 3 + 3])
            sys.exit("(%d, %d) is %s, not %s: the reference's (%d, %d)" % (
                X + x, y, tuple(got[x * 3:x * 3 + 3]), tuple(want[x * 3:x * 3 + 3]), columns[x], sy))
        sides = row[:X * 3] + row[(X + W) * 3:]
    else:
        sides = row
    if sides != black * (len(sides) // 3):
        sys.exit("row %d is not black outside the picture" % y)
EOF

# e2e_compare_picture REFERENCE SHOT X Y W H: exit status 0 when SHOT shows
# the 640 x 480 REFERENCE in (X, Y, W, H), each pixel the nearest one, and
# black everywhere else; otherwise it says where not.
e2e_compare_picture() {
    "$PYTHON" "$E2E_TMP/compare.py" "$@"
}

# e2e_pixels FILE X Y [X Y ...]: prints "R G B" per point.
e2e_pixels() {
    "$PYTHON" "$E2E_TMP/ppm.py" pixels "$@" || e2e_fail "cannot read $1"
}

# e2e_count FILE X1 Y1 X2 Y2 R G B: how many pixels of that colour lie in
# X1 <= x < X2, Y1 <= y < Y2.
e2e_count() {
    "$PYTHON" "$E2E_TMP/ppm.py" count "$@" || e2e_fail "cannot read $1"
}

# Waits up to $1 seconds for the game to end; sets GAME_STATUS.
e2e_wait_exit() {
    local limit=$1 i
    for ((i = 0; i < limit * 20; i++)); do
        if ! kill -0 "$GAME_PID" 2>/dev/null; then
            wait "$GAME_PID"
            GAME_STATUS=$?
            GAME_PID=
            return 0
        fi
        sleep 0.05
    done
    e2e_fail "the game did not end within $limit s"
}

# Asks the window to close the way a window manager's close button does: a
# WM_DELETE_WINDOW client message.
e2e_close_window() {
    "$PYTHON" - "$1" <<'EOF' || e2e_fail "cannot send the close request"
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

d = x11.XOpenDisplay(None)
if not d:
    sys.exit(1)
ev = Event()
ev.xclient.type = 33  # ClientMessage
ev.xclient.window = int(sys.argv[1])
ev.xclient.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.xclient.format = 32
ev.xclient.data[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
ev.xclient.data[1] = 0  # CurrentTime
x11.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(ev))
x11.XFlush(d)
x11.XCloseDisplay(d)
EOF
}

# ---- Screens of the game, read from the latest screenshot in E2E_SNAP ----------------

E2E_SNAP="$E2E_TMP/screen.ppm"

# e2e_wait_for TENTHS MESSAGE TEST...: takes screenshots into E2E_SNAP until
# the test command succeeds (up to TENTHS tenths of a second); fails with
# MESSAGE otherwise.
e2e_wait_for() {
    local tenths=$1 message=$2 i
    shift 2
    for ((i = 0; i < tenths; i++)); do
        e2e_snapshot "$E2E_SNAP"
        if "$@"; then return 0; fi
        sleep 0.1
    done
    e2e_fail "$message"
}

# The title's diagonal bar at (25, 25).
e2e_title_shown() { [ "$(e2e_pixels "$E2E_SNAP" 25 25)" = "100 100 50" ]; }
# "Level1", the selected item, red at (55, 182); the title's bar gone.
e2e_level_menu_shown() {
    ! e2e_title_shown && [ "$(e2e_count "$E2E_SNAP" 55 182 160 214 255 0 0)" -gt 20 ]
}
# The magenta lower edge of the drop zone, from (160, 97) to (482, 97).
e2e_puzzle_shown() {
    [ "$(e2e_pixels "$E2E_SNAP" 170 97 300 97 470 97)" = "$(printf '255 0 255\n%.0s' 1 2 3)" ]
}
# From the title screen to Level 1's puzzle screen: "Challenge Series",
# "Level1", and the pause before the game.
e2e_open_level1() {
    e2e_press Down      # "Challenge Series"
    e2e_press Return
    e2e_wait_for 30 "no level menu" e2e_level_menu_shown
    e2e_press Return    # "Level1"
    e2e_wait_for 50 "no puzzle screen after the pause" e2e_puzzle_shown
}

# "Mission is complete." in magenta at (160, 230), size 32, over an empty
# field: a magenta dango falling past the message's place in the middle of a
# chain has the same colour, but then the bottom of the field is not empty.
e2e_complete_shown() {
    [ "$(e2e_count "$E2E_SNAP" 160 230 480 262 255 0 255)" -gt 100 ] || return 1
    local colour
    for colour in "255 0 0" "0 255 0" "100 100 255" "255 0 255"; do
        # shellcheck disable=SC2086
        [ "$(e2e_count "$E2E_SNAP" 160 270 482 480 $colour)" -eq 0 ] || return 1
    done
}
