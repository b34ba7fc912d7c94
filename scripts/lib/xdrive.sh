# Driving the program through an X server: a private Xvfb, the window, its named points, keys,
# colours and screenshots, every wait bounded. Sourced, not run; needs xvfb, xdotool, x11-utils
# and imagemagick. xd_start_xvfb exports DISPLAY; callers put xd_stop_program and xd_stop_xvfb
# in their EXIT trap.

. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

XD_TITLE="Capturar Imagem da WebCam"
# The title of the program's message boxes.
XD_BOX_TITLE="Capturar Imagem"
XD_XVFB_PID=
XD_RUNTIME_DIR=
XD_APP_PID=
XD_WINDOW=

# The client area is 670 x 309 whatever the style; the menu bar takes the rest of the window.
XD_CLIENT_HEIGHT=309

# The form itself, the one place its points are written.
XD_FORM=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../window" && pwd)/U_Camera.ui

# What xd_area has read from the form, by name: the form does not change during a run.
declare -gA XD_AREAS=()

# xd_area NAME: prints "X Y WIDTH HEIGHT" of a part of the form in client-area coordinates
# (read once in this shell, then kept in XD_AREAS).
xd_area() {
  [ -n "${XD_AREAS[$1]:-}" ] || XD_AREAS[$1]=$(xd_area_in_form "$1") || return 1
  echo "${XD_AREAS[$1]}"
}

# xd_area_in_form NAME: xd_area, read from the form: a child's place is its parent's plus its own.
xd_area_in_form() {
  local widget
  case $1 in
    snapshot) widget=SnapShot ;;
    confirm) widget=BitBtn8 ;;
    cancel) widget=BitBtn9 ;;
    video) widget=VideoWindow ;;
    picture) widget=Image ;;
    *) echo "xd_area: no part of the form is called '$1'" >&2; return 1 ;;
  esac
  awk -v want="$widget" '
    function number(line) { gsub(/[^0-9-]/, "", line); return line + 0 }
    /<widget / {
      match($0, /name="[^"]*"/)
      name[++depth] = substr($0, RSTART + 6, RLENGTH - 7)
      x[depth] = x[depth - 1]; y[depth] = y[depth - 1]
    }
    /<\/widget>/ { depth-- }
    /<property name="geometry">/ { geometry = 1 }
    geometry && /<x>/ { x[depth] += number($0) }
    geometry && /<y>/ { y[depth] += number($0) }
    geometry && /<width>/ { width = number($0) }
    geometry && /<height>/ { height = number($0) }
    geometry && /<\/rect>/ {
      geometry = 0
      if (name[depth] == want) { print x[depth], y[depth], width, height; found = 1; exit }
    }
    END { exit !found }' "$XD_FORM" || { echo "xd_area: $widget is not in $XD_FORM" >&2; return 1; }
}

# xd_start_xvfb [SECONDS [XVFB-OPTION...]]: a server on a free display number of its own
# choosing, which must answer within the time given (10 s by default).
xd_start_xvfb() {
  local seconds=${1:-10} fifo fd display=
  shift || true
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # Opened for reading and writing, so neither end waits for the other.
  exec {fd}<>"$fifo"
  rm -f "$fifo"
  Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -dpi 96 "$@" 2>/dev/null &
  XD_XVFB_PID=$!
  read -r -t "$seconds" -u "$fd" display || true
  exec {fd}<&-
  if [ -z "$display" ]; then
    echo "xd_start_xvfb: Xvfb gave no display within $seconds s" >&2
    xd_stop_xvfb
    return 1
  fi
  export DISPLAY=":$display"
  if ! wait_for "$seconds" xd_display_answers; then
    echo "xd_start_xvfb: $DISPLAY does not answer" >&2
    xd_stop_xvfb
    return 1
  fi
  # Widget tests run offscreen; a program started here must talk to this server.
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  # Headless machines seldom have a session's runtime folder, and Qt warns without one.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XD_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR=$XD_RUNTIME_DIR
  fi
}

xd_display_answers() { timeout 5 xdpyinfo >/dev/null 2>&1; }

xd_stop_xvfb() {
  if [ -n "$XD_XVFB_PID" ]; then
    kill "$XD_XVFB_PID" 2>/dev/null || true
    wait "$XD_XVFB_PID" 2>/dev/null || true
  fi
  XD_XVFB_PID=
  [ -z "$XD_RUNTIME_DIR" ] || rm -rf "$XD_RUNTIME_DIR"
  XD_RUNTIME_DIR=
}

# xd_wait_window TITLE [SECONDS]: prints the id of the visible window with exactly that title.
xd_wait_window() {
  timeout "${2:-30}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# xd_window_shown TITLE: whether a visible window has exactly that title (no waiting).
xd_window_shown() {
  xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# xd_window_size WINDOW: prints "WIDTH HEIGHT".
xd_window_size() {
  local info line width= height=
  info=$(xwininfo -id "$1") || return 1
  # Read here, not by another program: each costs a fraction of a second under emulation.
  while read -r line; do
    case $line in
      Width:*) width=${line#Width: } ;;
      Height:*) height=${line#Height: } ;;
    esac
  done <<<"$info"
  echo "$width $height"
}

# xd_menubar_height WINDOW: the window's height less the client area's.
xd_menubar_height() {
  local size bar
  size=$(xd_window_size "$1") || return 1
  bar=$((${size#* } - XD_CLIENT_HEIGHT))
  if [ "$bar" -le 0 ] || [ "$bar" -ge 80 ]; then
    echo "xd_menubar_height: window height ${size#* }: no menu bar above the client area?" >&2
    return 1
  fi
  echo "$bar"
}

# xd_geometry WINDOW NAME: the part as ImageMagick's "WxH+X+Y", in window coordinates.
xd_geometry() {
  local bar
  bar=$(xd_menubar_height "$1") || return 1
  xd_geometry_below "$bar" "$2"
}

# xd_shot_geometry SCREENSHOT NAME: the same, in a screenshot of the window.
xd_shot_geometry() {
  local height
  height=$(identify -format %h "$1") || return 1
  xd_geometry_below $((height - XD_CLIENT_HEIGHT)) "$2"
}

# xd_geometry_below MENU-BAR-HEIGHT NAME
xd_geometry_below() {
  local x y w h
  read -r x y w h < <(xd_area "$2") || return 1
  echo "${w}x${h}+${x}+$(($1 + y))"
}

# xd_point WINDOW NAME: prints "X Y", the middle of the part in window coordinates. The menu
# "Escolha a Camêra" is "menu": its title starts the menu bar, wider than 40 pixels in any font.
xd_point() {
  local bar x y w h
  bar=$(xd_menubar_height "$1") || return 1
  if [ "$2" = menu ]; then
    echo 20 $((bar / 2))
    return 0
  fi
  read -r x y w h < <(xd_area "$2") || return 1
  echo $((x + w / 2)) $((bar + y + h / 2))
}

# xd_click_at WINDOW X Y: a left click at window coordinates. The pointer first goes one pixel
# off: a synchronous move waits for motion, and there is none when it already is at the spot.
xd_click_at() {
  xdotool mousemove --window "$1" $(($2 + 1)) $(($3 + 1)) \
    mousemove --window "$1" --sync "$2" "$3" click 1
}

# xd_click WINDOW NAME: a click in the middle of a named part (see xd_area, and "menu").
xd_click() {
  local x y
  read -r x y < <(xd_point "$1" "$2") || { echo "xd_click: no part $2 in window $1" >&2; return 1; }
  xd_click_at "$1" "$x" "$y"
}

# xd_focus WINDOW, xd_key KEYS...: keys as a person types them, to the focused window.
xd_focus() { xdotool windowfocus --sync "$1"; }
xd_key() { xdotool key --clearmodifiers "$@"; }

# xd_screenshot WINDOW FILE
xd_screenshot() { import -window "$1" "$2"; }

# XD_PATCH_COLOUR: the build's patch_colour (tests/e2e/patch_colour.c), if the caller has one:
# one small process a look at a colour, where ImageMagick takes two of its own and xwininfo.
XD_PATCH_COLOUR=${XD_PATCH_COLOUR:-}

# xd_colour WINDOW NAME: prints "R G B" (0 to 255), the mean of a 16 x 16 patch in the
# middle of the part: a patch, not a pixel, so scaling and chroma edges even out.
xd_colour() {
  local bar x y w h
  xd_area "$2" >/dev/null || return 1
  read -r x y w h <<<"${XD_AREAS[$2]}"
  if [ -n "$XD_PATCH_COLOUR" ]; then
    "$XD_PATCH_COLOUR" window "$1" "$XD_CLIENT_HEIGHT" $((x + w / 2 - 8)) $((y + h / 2 - 8)) 16
    return
  fi
  bar=$(xd_menubar_height "$1") || return 1
  import -window "$1" png:- 2>/dev/null |
    xd_patch_colour - $((x + w / 2 - 8)) $((bar + y + h / 2 - 8)) 16
}

# xd_patch_colour IMAGE X Y SIZE: prints "R G B", the mean of that square of an image file
# (with XD_PATCH_COLOUR, of a binary PPM file).
xd_patch_colour() {
  if [ -n "$XD_PATCH_COLOUR" ] && [ "$1" != - ]; then
    "$XD_PATCH_COLOUR" ppm "$@" 2>/dev/null
    return
  fi
  convert "$1" -crop "${4}x${4}+${2}+${3}" +repage -scale '1x1!' \
    -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]\n' info: 2>/dev/null
}

# xd_colour_near "R G B" "R G B" [TOLERANCE]: whether every channel differs by at most
# TOLERANCE (48 by default: YUV and JPEG round trips move saturated colours a little).
xd_colour_near() {
  local tolerance=${3:-48} seen wanted i d
  [[ $1 =~ ^([0-9]+)\ ([0-9]+)\ ([0-9]+)$ ]] || return 1
  seen=("${BASH_REMATCH[@]:1}")
  [[ $2 =~ ^([0-9]+)\ ([0-9]+)\ ([0-9]+)$ ]] || return 1
  wanted=("${BASH_REMATCH[@]:1}")
  for i in 0 1 2; do
    d=$((10#${seen[i]} - 10#${wanted[i]}))
    [ "${d#-}" -le "$tolerance" ] || return 1
  done
}

# xd_shows WINDOW NAME "R G B": whether the part shows that colour now.
xd_shows() {
  # The form read here, so that the look's own subshell finds it kept.
  xd_area "$2" >/dev/null || return 1
  xd_colour_near "$(xd_colour "$1" "$2")" "$3"
}

# xd_wait_colour WINDOW NAME "R G B" [SECONDS]: waits (10 s by default) for the part to show
# the colour; on time-out says what it showed instead.
xd_wait_colour() {
  wait_for "${4:-10}" xd_shows "$1" "$2" "$3" && return 0
  echo "xd_wait_colour: $2 shows $(xd_colour "$1" "$2"), not $3" >&2
  return 1
}

# xd_mean_brightness WINDOW NAME: 0 (black) to 1 (white) over the whole part.
xd_mean_brightness() {
  local geometry
  geometry=$(xd_geometry "$1" "$2") || return 1
  import -window "$1" png:- 2>/dev/null | convert - -crop "$geometry" -format '%[fx:mean]' info: 2>/dev/null
}

# xd_not_black WINDOW NAME
xd_not_black() {
  local mean
  mean=$(xd_mean_brightness "$1" "$2")
  awk -v m="${mean:-0}" 'BEGIN { exit !(m > 0.05) }'
}

# xd_launch DIRECTORY COMMAND...: runs the command in that folder (made if missing), in the
# background; sets XD_APP_PID.
xd_launch() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && exec "$@") &
  XD_APP_PID=$!
}

# xd_start_program DIRECTORY COMMAND...: xd_launch, then waits (XD_WINDOW_SECONDS, 30 s by
# default) for the program's window; sets XD_WINDOW and gives the window the focus.
xd_start_program() {
  xd_launch "$@"
  XD_WINDOW=$(xd_wait_window "$XD_TITLE" "${XD_WINDOW_SECONDS:-30}")
  if [ -z "$XD_WINDOW" ]; then
    echo "xd_start_program: no window within ${XD_WINDOW_SECONDS:-30} s" >&2
    xd_why_no_window >&2
    return 1
  fi
  xd_focus "$XD_WINDOW"
}

xd_program_ended() { ! kill -0 "$XD_APP_PID" 2>/dev/null; }

# xd_why_no_window: what a program whose window never showed was doing, so that a failure seen
# once says more than its time-out: its windows on the server, and every thread's stack.
xd_why_no_window() {
  local id pid
  if xd_program_ended; then
    echo "the program has ended"
    return 0
  fi
  echo "the program's windows on $DISPLAY:"
  for id in $(xdotool search --pid "$XD_APP_PID" 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
      /xwininfo: Window id/ { sub(/.*Window id: [^ ]+ /, ""); name = $0 }
      /Map State/ { state = $3 }
      /-geometry/ { print "  " id, name, state, $2 }'
  done
  command -v gdb >/dev/null || return 0
  # The program runs under a subshell that exec'd it: the pid is the program's own.
  for pid in "$XD_APP_PID" $(pgrep -P "$XD_APP_PID"); do
    echo "process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    timeout 60 gdb -batch -nx -p "$pid" -ex 'set pagination off' -ex 'thread apply all bt 30' \
      2>/dev/null | grep -E '^(Thread|#)' | cut -c1-220
  done
}

# xd_wait_exit [SECONDS]: waits (30 s by default) for the program to end; fails unless its
# exit code is 0.
xd_wait_exit() {
  local status=0
  if ! wait_for "${1:-30}" xd_program_ended; then
    echo "xd_wait_exit: the program did not end within ${1:-30} s" >&2
    return 1
  fi
  wait "$XD_APP_PID" || status=$?
  XD_APP_PID=
  [ "$status" -eq 0 ] || { echo "xd_wait_exit: the program ended with code $status" >&2; return 1; }
}

# xd_stop_program: for the EXIT trap; ends a program still running.
xd_stop_program() {
  [ -n "$XD_APP_PID" ] || return 0
  kill "$XD_APP_PID" 2>/dev/null || true
  wait_for 5 xd_program_ended || kill -KILL "$XD_APP_PID" 2>/dev/null || true
  wait "$XD_APP_PID" 2>/dev/null || true
  XD_APP_PID=
}

# xd_popups: the visible pop-up windows (menus) of the program, one id a line.
xd_popups() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$XD_APP_PID" 2>/dev/null); do
    [[ $(xwininfo -id "$id" 2>/dev/null) == *'Override Redirect State: yes'* ]] && echo "$id"
  done
}

# xd_message_box: prints the id of the program's message box, if one is shown.
xd_message_box() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$XD_BOX_TITLE\$" 2>/dev/null); do
    [[ $(xwininfo -id "$id" 2>/dev/null) == *'Override Redirect State: no'* ]] && { echo "$id"; return 0; }
  done
  return 1
}
xd_message_box_shown() { xd_message_box >/dev/null; }
xd_message_box_gone() { ! xd_message_box >/dev/null; }

xd_popup_shown() { [ -n "$(xd_popups)" ]; }
xd_popup_gone() { [ -z "$(xd_popups)" ]; }

# xd_open_menu WINDOW: clicks "Escolha a Camêra" and prints the id of its pop-up (15 s at most:
# a sanitized program on a loaded machine was seen to take longer than 5).
xd_open_menu() {
  xd_click "$1" menu
  wait_for 15 xd_popup_shown || { echo "xd_open_menu: the menu did not open" >&2; return 1; }
  local popups
  popups=$(xd_popups)
  echo "${popups%%$'\n'*}"
}

# xd_close_menu: Esc closes the pop-up, a second Esc takes the keyboard from the menu bar.
xd_close_menu() {
  xd_key Escape
  wait_for 5 xd_popup_gone || { echo "xd_close_menu: the menu stayed open" >&2; return 1; }
  xd_key Escape
}

# xd_column IMAGE X: the colours of one column of an image, one row a line.
xd_column() {
  convert "$1" -crop "1x+$2+0" +repage txt:- 2>/dev/null | awk 'NR > 1 {print $3}'
}

# xd_menu_items WINDOW: prints how many items the camera menu holds. The first item's height
# is where the pop-up changes when the keyboard selects it; every item is as high.
xd_menu_items() {
  local popup height shots rows
  popup=$(xd_open_menu "$1") || return 1
  height=$(xd_window_size "$popup") && height=${height#* }
  if [ -n "$XD_PATCH_COLOUR" ]; then
    rows=$(xd_selected_rows "$popup")
    xd_close_menu
    [ "$rows" -gt 0 ] || { echo "xd_menu_items: no item was selected" >&2; return 1; }
    echo $(((height + rows / 2) / rows))
    return
  fi
  shots=$(mktemp -d)
  import -window "$popup" "$shots/before.png"
  xd_key Down
  wait_for 5 xd_images_differ "$popup" "$shots/before.png" "$shots/after.png" || true
  rows=$(diff <(xd_column "$shots/before.png" 3) <(xd_column "$shots/after.png" 3) | grep -c '^<' || true)
  rm -rf "$shots"
  xd_close_menu
  [ "$rows" -gt 0 ] || { echo "xd_menu_items: no item was selected" >&2; return 1; }
  echo $(((height + rows / 2) / rows))
}

# xd_selected_rows POPUP: Down selects the pop-up's first item; prints how many rows of its
# column 3 it changed (5 s at most), read with XD_PATCH_COLOUR.
xd_selected_rows() {
  local before rows=0 i old new
  before=$("$XD_PATCH_COLOUR" column "$1" 3) || { echo 0; return; }
  xd_key Down
  wait_for 5 xd_column_changed "$1" 3 "$before" || true
  mapfile -t old <<<"$before"
  mapfile -t new <<<"$XD_COLUMN"
  for i in "${!old[@]}"; do
    [ "${old[i]}" = "${new[i]:-}" ] || rows=$((rows + 1))
  done
  echo "$rows"
}

# xd_column_changed WINDOW X BEFORE: whether the window's column X (kept in XD_COLUMN) now
# differs from BEFORE.
XD_COLUMN=
xd_column_changed() {
  XD_COLUMN=$("$XD_PATCH_COLOUR" column "$1" "$2") && [ "$XD_COLUMN" != "$3" ]
}

# xd_images_differ WINDOW OLD NEW: saves the window as NEW; whether it differs from OLD.
xd_images_differ() {
  import -window "$1" "$3" && ! cmp -s <(convert "$2" rgb:-) <(convert "$3" rgb:-)
}

# xd_choose WINDOW N: picks the menu's Nth camera (from 1) with the keyboard.
xd_choose() {
  local i keys=()
  xd_open_menu "$1" >/dev/null || return 1
  for ((i = 0; i < $2; i++)); do keys+=(Down); done
  xd_key "${keys[@]}" Return
  wait_for 5 xd_popup_gone || { echo "xd_choose: the menu stayed open" >&2; return 1; }
}
