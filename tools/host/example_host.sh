#!/usr/bin/env bash
# An example host for the exec channel: vpnui --host "exec:tools/host/example_host.sh".
# Reads one host call per line on stdin ({"call":"connectVpn","args":[...]}) and answers on stdout the way the
# phone's host activity would: "connectVpn" gets ConnectCallback {"tp":1} at once and {"tp":2} about two
# seconds later, a SpeedCallback follows every second while connected, "disconnectVpn" gets {"tp":0} and the
# traffic reports stop. Every other call is written to stderr. Needs nothing but bash (5 or later).
set -u

send() { # message name, payload (already escaped as the inside of a JSON string)
  printf '{"object":"AndroidHelper","message":"%s","payload":"%s"}\n' "$1" "$2"
}

now_us() { now=${EPOCHREALTIME//[.,]/}; }

state=0          # 0 not connected, 1 connecting, 2 connected
connected_due=0  # when CONNECTED is reported (microseconds)
speed_due=0      # when the next traffic report goes out
diff_in=400000
total_in=0
total_out=0
RANDOM=42        # the same traffic figures every run
partial=''

handle() {
  local line=$1 call args
  if [[ ! $line =~ \"call\":\"([^\"]*)\" ]]; then
    echo "example host: unreadable call line: $line" >&2
    return
  fi
  call=${BASH_REMATCH[1]}
  case $call in
    connectVpn)
      if ((state != 0)); then
        echo "example host: already connecting or connected; connect ignored" >&2
        return
      fi
      state=1
      send ConnectCallback '{\"tp\":1}'
      connected_due=$((now + 2000000))
      ;;
    disconnectVpn)
      state=0
      send ConnectCallback '{\"tp\":0}'
      ;;
    *)
      args=${line#*\"args\":}
      echo "example host: $call ${args%\}}" >&2
      ;;
  esac
}

report_speed() {
  local diff_out
  diff_in=$((diff_in + RANDOM * 7 - 114688))
  ((diff_in < 30000)) && diff_in=30000
  ((diff_in > 2500000)) && diff_in=2500000
  diff_out=$((diff_in / 6 + RANDOM % 20000))
  total_in=$((total_in + diff_in))
  total_out=$((total_out + diff_out))
  send SpeedCallback "{\\\"In\\\":$((total_in / 1024)),\\\"Out\\\":$((total_out / 1024)),\\\"diffIn\\\":$diff_in,\\\"diffOut\\\":$diff_out}"
}

while :; do
  if IFS= read -r -t 0.1 line; then
    now_us
    handle "$partial$line"
    partial=''
  elif (($? > 128)); then
    partial+=$line   # timed out, possibly in the middle of a line
  else
    exit 0           # the front end closed our stdin
  fi
  now_us
  if ((state == 1 && now >= connected_due)); then
    state=2
    send ConnectCallback '{\"tp\":2}'
    total_in=0
    total_out=0
    speed_due=$((now + 1000000))
  fi
  if ((state == 2 && now >= speed_due)); then
    report_speed
    speed_due=$((speed_due + 1000000))
  fi
done
