#!/usr/bin/env bash
# The program as a user meets it: starts the real window on a virtual display
# with settings in a throw-away folder, loads the sample files, extracts, copies
# the results to the clipboard and reads the clipboard while the program runs;
# then starts it again with files and a folder on its command line, as a file
# manager's "Open With" does, and extracts those; then presses "Format Phone
# Number Results", filters the Format window's table, copies it and saves it
# as CSV through the real dialog, and compares both with the companion's rows.
#
#   e2e.sh BIN_DIR     (BIN_DIR holds quorvane, quorvane-cli and Samples)
#
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -uo pipefail

bin=${1:?usage: e2e.sh BIN_DIR}
bin=$(cd "$bin" && pwd)

if [ "${QUORVANE_E2E_INSIDE:-}" != 1 ]; then
  for tool in xvfb-run xdotool xclip; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/config"
  HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" QUORVANE_E2E_INSIDE=1 QT_QPA_PLATFORM=xcb \
    timeout 90 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$bin"
  exit $?
fi

# ---- on the virtual display -------------------------------------------------------

# On standard error: a failure inside $(...) must not be swallowed.
fail() {
  echo "FAILED: $*" >&2
  xdotool search --name '.' getwindowname %@ 2>/dev/null | sed 's/^/  window: /' >&2
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null
  exit 1
}

# Centre of a control, in pixels of the client area, from its place in twips.
centre() { # left top width height
  echo $(((($1 + $3 / 2) + 7) / 15)) $(((($2 + $4 / 2) + 7) / 15))
}

# Waits up to $2 seconds for a window titled $1 other than the main window;
# prints its id.
await_box() {
  local title=$1 seconds=$2 id
  for ((i = 0; i < seconds * 10; i++)); do
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
      [ "$id" != "$main" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# Waits until the window is gone.
await_gone() {
  for ((i = 0; i < 50; i++)); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Presses a key in a box: gives it the keyboard first (there is no window
# manager on the virtual display to do so).
press() { # window key
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool key --clearmodifiers "$2"
}

click() { # x y (client area of the main window)
  xdotool mousemove --window "$main" --sync "$1" "$2" click 1
}

# Waits until the virtual display takes connections (on a loaded machine the
# server may answer its starter before it answers clients).
await_display() {
  for ((i = 0; i < 100; i++)); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "the virtual display $DISPLAY does not answer"
}

# Starts the program with the given arguments and waits for its window. A
# program that could not reach the display is started again (twice at most);
# any other early end fails the test.
start_window() {
  local attempt
  for attempt in 1 2 3; do
    await_display
    "$bin/quorvane" "$@" >"$HOME/quorvane.log" 2>&1 &
    program=$!
    main=
    for ((i = 0; i < 200; i++)); do
      main=$(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | head -n 1)
      [ -n "$main" ] && break
      kill -0 "$program" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$main" ] && break
    kill -0 "$program" 2>/dev/null && break
    wait "$program" 2>/dev/null
    if [ "$attempt" -lt 3 ] && grep -q 'could not connect to display' "$HOME/quorvane.log"; then
      echo "the program could not reach the display; starting it again" >&2
      sleep 1
      continue
    fi
    fail "the program ended at start: $(cat "$HOME/quorvane.log")"
  done
  [ -n "$main" ] || fail "no window titled Quorvane within 20 s"
  sleep 0.5
  if box=$(await_box 'Application Error' 1); then
    fail "an error report at start"
  fi
}

stop_window() {
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null
  program=
}

# Extracts, copies the results and prints the clipboard as the program serves it.
extract_and_copy() {
  # "Start Extracting Phone Numbers", then OK on "Done.".
  click $(centre 120 5660 7800 405)
  if ! box=$(await_box Quorvane 20); then
    await_box 'Application Error' 1 >/dev/null && fail "an error report during the extraction"
    fail 'no "Done." box within 20 s after Start Extracting Phone Numbers'
  fi
  press "$box" Return
  await_gone "$box" || fail 'the "Done." box did not close'

  # "Copy Results To Clipboard", then OK on its confirmation.
  click $(centre 120 9320 3840 405)
  box=$(await_box Quorvane 10) || fail "no confirmation after Copy Results To Clipboard"
  press "$box" Return
  await_gone "$box" || fail "the confirmation did not close"

  local copied=""
  for ((i = 0; i < 30; i++)); do
    copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r') && [ -n "$copied" ] && break
    sleep 0.2
  done
  kill -0 "$program" 2>/dev/null || fail "the program ended early"
  [ -n "$copied" ] || fail "the clipboard is empty"
  echo "$copied"
}

same_rows() { # expected copied what
  if [ "$2" != "$1" ]; then
    diff <(echo "$1") <(echo "$2") | head -20 >&2
    fail "$3: the clipboard rows differ from the companion's rows (diff above: < expected, > copied)"
  fi
}

# ---- an ordinary start: the samples ----------------------------------------------

start_window

# "Load Sample/Example Files", then No to opening the samples folder.
click $(centre 4080 3260 3840 405)
box=$(await_box Quorvane 10) || fail "no question after Load Sample/Example Files"
press "$box" alt+n
await_gone "$box" || fail "the question did not close"

copied=$(extract_and_copy) || exit 1

# The same samples through the companion with the first-start lengths 10 and 11.
expected=$("$bin/quorvane-cli" --lengths 10,11 "$bin/Samples") || fail "the companion failed on the samples"
# Same rows in the same order: the samples are listed, and read, in the order
# of the samples folder, as the companion walks it.
same_rows "$expected" "$copied" "samples"
rows=$(wc -l <<<"$copied")
[ "$rows" -gt 0 ] || fail "no rows"
stop_window

# ---- Open With: files and a folder on the command line ---------------------------

# As a file manager starts it (Exec=quorvane %F): a file, a folder (walked, every
# file taken, as a drop takes it), another file; names with blanks.
cards="$HOME/open with"
mkdir -p "$cards/folder/sub"
cp "$bin/Samples/family-v30-okafor.vcf" "$cards/first card.vcf"
cp "$bin/Samples/family-v40-lindqvist.vcf" "$cards/folder/"
printf 'TEL:555-201-4477\nTEL:(555) 777-1212 x\n' >"$cards/folder/sub/notes.txt"
cp "$bin/Samples/family-v21-westbrook.vcf" "$cards/last.vcf"
# A link to a file since deleted names nothing: left out like a missing path,
# so the run reads the three others without an error report.
ln -s "$cards/deleted.vcf" "$cards/dangling.vcf"
start_window "$cards/first card.vcf" "$cards/dangling.vcf" "$cards/folder" "$cards/last.vcf"
opened=$(extract_and_copy) || exit 1
expected=$("$bin/quorvane-cli" --all-files --lengths 10,11 "$cards/first card.vcf" "$cards/folder" "$cards/last.vcf") ||
  fail "the companion failed on the opened files"
same_rows "$expected" "$opened" "Open With"
grep -q 5552014477 <<<"$opened" || fail "Open With: the folder's non-vCard file was not read"
stop_window

# ---- the Format window -------------------------------------------------------------

# Its region from its own section of the settings file, as a user's choice.
mkdir -p "$XDG_CONFIG_HOME/Marlowen"
printf '[FormatWindow]\nRegion=US\n' >"$XDG_CONFIG_HOME/Marlowen/Marlowen.ini"
listed=("$bin/Samples/Okafor and Lindqvist (2.1).vcf" "$cards/last.vcf"
  "$bin/Samples/Juergen Mueller (3.0, UTF-8 with mark).vcf" "$bin/Samples/Tomasz Wisniewski (4.0, UTF-16).vcf")
start_window "${listed[@]}"
click $(centre 4080 9830 3840 405) # "Format Phone Number Results"
format=$(await_box 'Format Phone Numbers' 20) || fail "no Format window after Format Phone Number Results"
# "Valid numbers only" (Alt+V), then Copy (Ctrl+C): the Number column holds
# the companion's numbers in the international form, in the same order.
press "$format" alt+v
expected=$("$bin/quorvane-cli" --contacts --region US --valid-only --number-format international "${listed[@]}") ||
  fail "the companion failed on the listed files"
[ -n "$expected" ] || fail "the companion found no valid number in the listed files"
numbers=
for ((i = 0; i < 20; i++)); do
  printf 'stale' | xclip -selection clipboard
  press "$format" ctrl+c
  sleep 0.3
  table=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
  numbers=$(tail -n +2 <<<"$table" | cut -f2 | sed "s/^'//")
  [ "$numbers" = "$expected" ] && break
  sleep 0.5
done
[ "$(head -n 1 <<<"$table")" = $'Name\tNumber\tKind\tType\tLabel\tAs Written\tExtension\tValid\tFile\tCard' ] ||
  fail "Format window: the copied table has no header line"
same_rows "$expected" "$numbers" "Format window copy"

# Save As (Ctrl+S) through the real dialog: CSV equal, byte for byte, to the companion's.
saved="$HOME/format window.csv"
press "$format" ctrl+s
dialog=$(await_box 'Save As' 10) || fail "no Save As dialog after Ctrl+S"
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "$saved"
xdotool key --clearmodifiers Return
for ((i = 0; i < 50; i++)); do
  [ -s "$saved" ] && break
  sleep 0.2
done
"$bin/quorvane-cli" --contacts --region US --valid-only --format csv "${listed[@]}" >"$HOME/companion.csv" ||
  fail "the companion failed writing csv"
cmp "$HOME/companion.csv" "$saved" >&2 || fail "Format window: the saved CSV differs from the companion's"
press "$format" Escape
await_gone "$format" || fail "Escape did not close the Format window"
kill -0 "$program" 2>/dev/null || fail "the program ended with the Format window"
stop_window

echo "PASSED: $rows sample rows and $(wc -l <<<"$opened") opened rows reached the clipboard;" \
  "the Format window copied and saved $(wc -l <<<"$expected") rows as the companion writes them"
exit 0
