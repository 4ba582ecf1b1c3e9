#!/bin/sh
# A throwaway print service for the tests of the system printers: cupsd on
# a private socket, with its configuration, spool, logs and state in one
# folder, and a backend "tofile" that appends each job's document to the
# file its device names (tofile:/path), and the job's title to path.title.
#
#   cups_service.sh start DIR    start it; the socket is DIR/cups.sock
#   cups_service.sh stop DIR     stop it and remove DIR
#
# cupsd needs root; without it "start" writes the reason to DIR/skip and
# succeeds, so that the tests can skip with it.
set -u
cmd=$1
dir=$2

case $cmd in
start)
  mkdir -p "$dir" || exit 1
  if [ "$(id -u)" != 0 ]; then
    echo "a private cupsd needs root" > "$dir/skip"
    exit 0
  fi
  if ! command -v cupsd >/dev/null 2>&1; then
    echo "cupsd is not installed (package cups)" > "$dir/skip"
    exit 0
  fi
  mkdir -p "$dir/conf" "$dir/spool" "$dir/cache" "$dir/state" "$dir/tmp" "$dir/log" "$dir/out" \
    "$dir/bin/backend" || exit 1
  chmod 755 "$dir"
  chmod 777 "$dir/out" "$dir/tmp"
  for part in filter daemon cgi-bin notifier monitor; do
    ln -sf "/usr/lib/cups/$part" "$dir/bin/$part"
  done
  cat > "$dir/bin/backend/tofile" <<'END'
#!/bin/sh
[ $# -eq 0 ] && { echo 'file tofile "Unknown" "Test file"'; exit 0; }
out=${DEVICE_URI#tofile:}
printf '%s' "$3" > "$out.title"
if [ -n "${6:-}" ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
END
  chmod 700 "$dir/bin/backend/tofile"
  cat > "$dir/conf/cupsd.conf" <<END
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
END
  cat > "$dir/conf/cups-files.conf" <<END
ServerRoot $dir/conf
ServerBin $dir/bin
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
Sandboxing Relaxed
END
  cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" > "$dir/log/stdout" 2>&1 &
  echo $! > "$dir/pid"
  i=0
  while [ ! -S "$dir/cups.sock" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then
      echo "cupsd did not start" >&2
      cat "$dir/log/stdout" "$dir/log/error_log" >&2 2>/dev/null
      exit 1
    fi
    sleep 0.1
  done
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do i=$((i + 1)); sleep 0.1; done
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
