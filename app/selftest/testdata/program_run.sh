#!/usr/bin/env bash
# The program's self-test as it is run by hand: twice on one empty folder,
# with no display. The first run records its steps in order, every one
# passed; the second finds the first run's data and ends after reading it.
# Each run ends with 0 and leaves no browser process behind.
#   program_run.sh PROGRAM
set -uo pipefail
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every process the run starts inherits this mark, the browser's helpers too.
mark="tobrek-selftest-run-$$-$RANDOM"
left_behind() { grep -lsa -- "TOBREK_RUN_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null; }

run() {
  env -u DISPLAY -u WAYLAND_DISPLAY TOBREK_RUN_MARK="$mark" "$program" --selftest "$folder/run" \
    --data-dir "$folder/ignored"
  local code=$?
  ((code == 0)) || fail "run $1 ended with $code"
  # The browser's processes are killed as the program ends; wait for the
  # kills to land, up to a bound.
  local deadline=$((SECONDS + 20))
  while [[ -n $(left_behind) ]] && ((SECONDS < deadline)); do sleep 0.1; done
  [[ -z $(left_behind) ]] || fail "run $1 left processes: $(left_behind | tr '\n' ' ')"
  [[ -e $folder/ignored ]] && fail "run $1 used the --data-dir folder"
}

# The names of the steps in the result file, in order, and the results.
steps() { sed -n 's/^    "step": "\(.*\)"$/\1/p' "$folder/run/selftest.json" | tr '\n' ' '; }
details() { sed -n 's/^    "detail": "\(.*\)",$/\1/p' "$folder/run/selftest.json"; }
all_ok() { ! grep -q '^    "ok": false,$' "$folder/run/selftest.json"; }

run 1
expected="db_init kv_roundtrip backup pdf_export pdf_concurrent acl_print_window \
acl_new_commands_from_print_window acl_m7b_commands_from_print_window \
acl_no_fs_or_dialog_permission acl_workspace_from_print_window workspace_roundtrip \
actor_apply_p95 plan_roundtrip pdf_pack csv_export catalogue_roundtrip import_fixture manual_pack \
cost_fixture devis_roundtrip restore_roundtrip "
[[ $(steps) == "$expected" ]] || fail "first run's steps: $(steps)"
all_ok || fail "a step of the first run failed: $(cat "$folder/run/selftest.json")"
details | grep -qx 'read back identical value; earlier data none' || fail "first kv detail"
[[ -s $folder/run/selftest.pdf && -s $folder/run/concurrent-a.pdf ]] || fail "no PDF files"
details | grep -qx '3 rows imported and reverted; 4 rows imported and reverted' ||
  fail "import detail"
[[ -s $folder/run/import-fixtures/price-import.xlsx ]] || fail "no workbook price list"
details | grep -qx 'consumed 11.91 DH, purchase 13.92 DH, material 3.99 DH: equal to the hand calculation' ||
  fail "cost detail"
# The run's one quote is the first of its year on this workspace.
details | grep -qE "^D$(date +%Y)-0001 issued, read back in EN and FR through the checksum check, total [0-9,]+[.][0-9]{2} equals the preview$" ||
  fail "quote detail: $(details | grep ' issued, ')"
# One customer per fixture project of the first run.
projects=$(steps | tr ' ' '\n' |
  grep -cxE 'workspace_roundtrip|actor_apply_p95|plan_roundtrip|manual_pack|cost_fixture|devis_roundtrip')
# The measured edit and open times, kept in the test's log.
echo "actor_apply_p95: $(grep -B2 '^    "step": "actor_apply_p95"$' "$folder/run/selftest.json" |
  sed -n 's/^    "detail": "\(.*\)",$/\1/p')"

run 2
[[ $(steps) == "db_init kv_roundtrip reopen_existing " ]] || fail "second run's steps: $(steps)"
all_ok || fail "a step of the second run failed: $(cat "$folder/run/selftest.json")"
details | grep -qx 'read back identical value; earlier data found' || fail "second kv detail"
details | grep -qx "$projects customers read from the earlier data" ||
  fail "reopen detail: $(details | tail -n 1), expected $projects customers"
[[ $(tail -c 1 "$folder/run/selftest.json") == "]" ]] || fail "the result file ends after ]"

((failures == 0)) && echo "self-test runs passed"
exit $((failures > 0))
