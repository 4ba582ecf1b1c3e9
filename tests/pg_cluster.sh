#!/bin/sh
# A throwaway PostgreSQL cluster shared by the test programs of one ctest
# run: "start STATE" makes it in a fresh folder under /tmp (socket there, no
# TCP port) and writes that folder's name to the file STATE; "stop STATE"
# stops it and removes the folder. Without the server's programs, start
# writes the reason to STATE.skip and succeeds: the tests that need the
# server then skip and say why. As root the server runs as "postgres".
set -u
action=$1
state=$2
user=gestor
# The server's user may not enter the caller's folder: work from /tmp.
case "$state" in /*) ;; *) state="$PWD/$state" ;; esac
cd /tmp || exit 1

bindir=$(pg_config --bindir 2>/dev/null)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi

as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
start)
  rm -f "$state" "$state.skip"
  if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "PostgreSQL server programs (initdb, pg_ctl) not found: install the postgresql package" >"$state.skip"
    exit 0
  fi
  dir=$(mktemp -d /tmp/gestor-pg-XXXXXX) || exit 1
  chmod 755 "$dir"
  if [ "$(id -u)" = 0 ]; then chown postgres: "$dir" || exit 1; fi
  if ! as_owner "$bindir/initdb" -D "$dir/data" -U "$user" -A trust -E UTF8 --no-locale --no-sync \
      >"$dir/setup.log" 2>&1; then
    cat "$dir/setup.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  # One user must give a password ("clerk", password "clerk-pw"); the
  # others are trusted.
  hba="$dir/data/pg_hba.conf"
  { echo "local all clerk scram-sha-256"; cat "$hba"; } >"$hba.new" && mv "$hba.new" "$hba"
  if [ "$(id -u)" = 0 ]; then chown postgres: "$hba"; fi
  if ! as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-k $dir -c listen_addresses= -c fsync=off" start >>"$dir/setup.log" 2>&1; then
    cat "$dir/setup.log" "$dir/server.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  if ! "$bindir/psql" -h "$dir" -U "$user" -d postgres -q -c "CREATE ROLE clerk LOGIN PASSWORD 'clerk-pw'" \
      >>"$dir/setup.log" 2>&1; then
    cat "$dir/setup.log" >&2
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$dir"
    exit 1
  fi
  echo "$dir" >"$state"
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir=$(cat "$state")
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$dir" "$state"
  ;;
*)
  echo "usage: $0 start|stop STATE" >&2
  exit 2
  ;;
esac
