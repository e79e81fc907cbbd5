#!/usr/bin/env bash
# Stands in for the browser in tests of the protocol pipe: reads commands on
# descriptor 3 and answers each with an empty result on descriptor 4. The
# variable TOBREK_FAKE_BROWSER picks a misbehaviour:
#   stall: answers the first command, then never reads again
mode=${TOBREK_FAKE_BROWSER:-}
count=0
while IFS= read -r -d '' -u 3 message; do
  count=$((count + 1))
  [[ $message =~ \"id\":([0-9]+) ]] || continue
  printf '{"id":%s,"result":{}}\0' "${BASH_REMATCH[1]}" >&4
  if [[ $mode == stall ]]; then
    exec sleep 600
  fi
done
