#!/usr/bin/env bash
# The manual pages: each is formatted by man with its warnings on (any warning
# fails) and fits 80 columns without stretched lines, and every option a
# program's --help names is documented in its page.
#
#   manuals.sh BIN_DIR MAN_DIR      (MAN_DIR holds quorvane.1 and quorvane-cli.1)
#
# Exit status: 0 passed, 1 failed, 77 skipped (man is missing).
set -uo pipefail

bin=${1:?usage: manuals.sh BIN_DIR MAN_DIR}
pages=${2:?}
command -v man >/dev/null || { echo "SKIPPED: man is not installed (scripts/install-deps.sh installs man-db)"; exit 77; }

failures=0
for program in quorvane quorvane-cli; do
  page="$pages/$program.1"
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAILED: man --warnings -l $page:"
    echo "$warnings"
    failures=$((failures + 1))
  fi
  # At 80 columns no line is wider, and none is stretched: justified text keeps
  # its gaps under four blanks (a word too long to share a line pads the line
  # before it). Tags, the header and the footer are not justified text.
  narrow=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -bx)
  width=$(LC_ALL=C.UTF-8 wc -L <<<"$narrow")
  if ((width > 80)); then
    echo "FAILED: $page is $width columns wide at MANWIDTH=80"
    failures=$((failures + 1))
  fi
  stretched=$(sed '1d;$d' <<<"$narrow" | sed -E 's/^ +//; s/^[^ ]+ {2,}//' | grep -E ' {4,}')
  if [ -n "$stretched" ]; then
    echo "FAILED: $page stretches lines at MANWIDTH=80:"
    echo "$stretched"
    failures=$((failures + 1))
  fi
  text=$(MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -b)
  help=$("$bin/$program" --help) || { echo "FAILED: $program --help"; exit 1; }
  for option in $(grep -oE '^ +--[a-z-]+' <<<"$help" | tr -d ' '); do
    if ! grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text"; then
      echo "FAILED: $page does not document $option"
      failures=$((failures + 1))
    fi
  done
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<<"$text" || { echo "FAILED: $page has no $section section"; failures=$((failures + 1)); }
  done
done
grep -qx FILES <<<"$(MANWIDTH=200 man -l "$pages/quorvane.1" 2>/dev/null | col -b)" ||
  { echo "FAILED: quorvane.1 has no FILES section"; failures=$((failures + 1)); }

((failures)) && exit 1
echo "PASSED"
