#!/usr/bin/env bash
# Stands in for the browser in tests of the protocol pipe: reads commands on
# descriptor 3 and answers each with an empty result on descriptor 4. The
# variable TOBREK_FAKE_BROWSER picks a misbehaviour:
#   stall: answers the first command, then never reads again
#   die-on-navigate: answers Page.navigate, then ends
#   crash: starts a helper process, answers the first command and ends
#          at the next, leaving the helper behind
mode=${TOBREK_FAKE_BROWSER:-}
if [[ $mode == crash ]]; then
  sleep 600 3<&- 4>&- &
fi
count=0
while IFS= read -r -d '' -u 3 message; do
  count=$((count + 1))
  [[ $message =~ \"id\":([0-9]+) ]] || continue
  if [[ $mode == crash && $count -ge 2 ]]; then
    exit 1
  fi
  id=${BASH_REMATCH[1]}
  result='{}'
  [[ $message =~ \"method\":\"([^\"]+)\" ]]
  case ${BASH_REMATCH[1]} in
  Target.createTarget) result='{"targetId":"T1"}' ;;
  Target.attachToTarget) result='{"sessionId":"S1"}' ;;
  Page.navigate) result='{"frameId":"F1"}' ;;
  esac
  printf '{"id":%s,"result":%s}\0' "$id" "$result" >&4
  if [[ $mode == die-on-navigate && $result == *frameId* ]]; then
    exit 1
  fi
  if [[ $mode == stall ]]; then
    exec sleep 600
  fi
done
