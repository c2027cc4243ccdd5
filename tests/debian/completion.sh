#!/usr/bin/env bash
# The bash completion of quorvane-cli, sourced on its own and called as bash
# calls it: COMP_WORDS holds the words (bash splits "--format=c" into
# "--format" "=" "c"), COMP_CWORD the one being completed.
#
#   completion.sh COMPLETION_FILE BIN_DIR
set -uo pipefail

completion=${1:?usage: completion.sh COMPLETION_FILE BIN_DIR}
bin=$(cd "${2:?}" && pwd)
# shellcheck source=/dev/null
source "$completion" || { echo "FAILED: the completion file does not load"; exit 1; }

failures=0
# check EXPECTED WORD... : completes the last word; EXPECTED is the sorted
# candidates, one per line.
check() {
  local expected=$1
  shift
  COMP_WORDS=(quorvane-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quorvane_cli quorvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  if [ "$got" != "$(sort <<<"$expected")" ]; then
    echo "FAILED: quorvane-cli $* <Tab>"
    echo "  expected: $(tr '\n' ' ' <<<"$expected")"
    echo "  got:      $(tr '\n' ' ' <<<"$got")"
    failures=$((failures + 1))
  fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir -p "cards here/inner" other
touch "a card.vcf" "another.vcf" "cards here/b.vcf" -- "--odd.vcf"

formats=$'lines\ntext\ncsv\njsonl'
check "--format" --form
check "$formats" --format ""
check "csv" --format c
check "jsonl" --format = j
check "$formats" --format =
check "$formats" "cards here" --format ""
check $'--contacts' --con
check $'--card-region' --contacts --card
check $'--shared' --contacts --sh
check $'--excel' --ex
check $'--hidden\n--help' --h
check $'--quiet' --q
check $'none' --region n
check $'DE\nDK' --region D
check $'US' --contacts --region U
check $'national' --contacts --number-format n
check $'mobile,fixed-line\nmobile,fixed-line-or-mobile' --contacts --kind mobile,fixed
check $'10,11' --lengths 10
# Paths: files and folders by name, blanks included; the folder is completed
# to its name (bash adds the "/" itself).
check $'a card.vcf\nanother.vcf' a
check $'cards here' c
check $'cards here/b.vcf\ncards here/inner' "cards here/"
check $'a card.vcf\nanother.vcf' --dedup a
check $'a card.vcf\nanother.vcf' --output a
check $'-\na card.vcf\nanother.vcf\ncards here\nother\n--odd.vcf' --files-from ""
# After "--" every word is a path, even one that looks like an option.
check $'--odd.vcf' -- --o
# A word after an option's value is not that option's value again.
check $'a card.vcf\nanother.vcf' --format csv a

# Every option the companion's help names is offered.
COMP_WORDS=(quorvane-cli -)
COMP_CWORD=1
_quorvane_cli
offered=$(printf '%s\n' "${COMPREPLY[@]}")
help=$("$bin/quorvane-cli" --help) || { echo "FAILED: quorvane-cli --help"; exit 1; }
for option in $(grep -oE '^ +--[a-z-]+' <<<"$help" | tr -d ' '); do
  grep -qxF -- "$option" <<<"$offered" || { echo "FAILED: $option is not completed"; failures=$((failures + 1)); }
done

if ((failures)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "PASSED"
