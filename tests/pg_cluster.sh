#!/bin/sh
# A throwaway PostgreSQL cluster shared by the test programs of one ctest
# run: "start STATE" makes it in a fresh folder under /tmp (socket there, no
# TCP port) and writes that folder's name to the file STATE; "stop STATE"
# stops it and removes the folder. Without the server's programs, start
# writes the reason to STATE.skip and succeeds: the tests that need the
# server then skip and say why. As root the server runs as "postgres".
#
# When pgbouncer is installed, one runs beside the cluster in transaction
# pooling mode, its socket in FOLDER/bouncer and one server connection per
# database (so that every client shares it), and goes with the cluster.
#
# "start STATE tls" makes a cluster that also listens on 127.0.0.1 only, at
# a free port written to FOLDER/port (its socket has that port too), with
# TLS on a throwaway certificate for "localhost" signed by the throwaway
# authority FOLDER/ca.crt; without openssl it skips.
#
# "start STATE standby" makes a cluster and a streaming standby of it in
# FOLDER/standby (socket there, same port); "promote STATE" stops the
# primary at once and promotes the standby.
set -u
action=$1
state=$2
kind=${3:-}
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
  # others are trusted, over TCP only with TLS.
  hba="$dir/data/pg_hba.conf"
  { echo "local all clerk scram-sha-256"; cat "$hba"; echo "hostssl all all 127.0.0.1/32 trust"; } >"$hba.new" &&
    mv "$hba.new" "$hba"
  listen="-c listen_addresses="
  if [ "$kind" = tls ]; then
    if ! command -v openssl >/dev/null 2>&1; then
      echo "openssl not found: no certificate for the TLS cluster" >"$state.skip"
      rm -rf "$dir"
      exit 0
    fi
    if ! { openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=gestor test authority" \
             -keyout "$dir/ca.key" -out "$dir/ca.crt" &&
           openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$dir/data/server.key" \
             -out "$dir/server.csr" &&
           printf 'subjectAltName=DNS:localhost\n' >"$dir/san.ext" &&
           openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
             -days 2 -extfile "$dir/san.ext" -out "$dir/data/server.crt"; } >>"$dir/setup.log" 2>&1; then
      cat "$dir/setup.log" >&2
      rm -rf "$dir"
      exit 1
    fi
    chmod 600 "$dir/data/server.key"
    rm -f "$dir/ca.key" "$dir/server.csr" "$dir/san.ext"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    echo "$port" >"$dir/port"
    listen="-c listen_addresses=127.0.0.1 -p $port -c ssl=on"
  fi
  if [ "$(id -u)" = 0 ]; then chown -R postgres: "$dir/data"; fi
  if ! as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-k $dir $listen -c fsync=off" start >>"$dir/setup.log" 2>&1; then
    cat "$dir/setup.log" "$dir/server.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  if ! "$bindir/psql" -h "$dir" -p "${port:-5432}" -U "$user" -d postgres -q -c "CREATE ROLE clerk LOGIN PASSWORD 'clerk-pw'" \
      >>"$dir/setup.log" 2>&1; then
    cat "$dir/setup.log" >&2
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$dir"
    exit 1
  fi
  if [ "$kind" = standby ]; then
    mkdir "$dir/standby" && chmod 755 "$dir/standby"
    if [ "$(id -u)" = 0 ]; then chown postgres: "$dir/standby"; fi
    if ! { as_owner "$bindir/pg_basebackup" -h "$dir" -U "$user" -D "$dir/standby/data" -R -X stream &&
           as_owner "$bindir/pg_ctl" -D "$dir/standby/data" -l "$dir/standby/server.log" -w \
             -o "-k $dir/standby -c listen_addresses= -c fsync=off" start; } >>"$dir/setup.log" 2>&1; then
      cat "$dir/setup.log" >&2
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
      rm -rf "$dir"
      exit 1
    fi
    # Commits wait for the standby: a failover loses nothing saved.
    "$bindir/psql" -h "$dir" -U "$user" -d postgres -q \
      -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "SELECT pg_reload_conf()" >>"$dir/setup.log" 2>&1
  fi
  bouncer=$(command -v pgbouncer 2>/dev/null || { [ -x /usr/sbin/pgbouncer ] && echo /usr/sbin/pgbouncer; })
  if [ -z "$kind" ] && [ -n "$bouncer" ]; then
    mkdir "$dir/bouncer" && chmod 755 "$dir/bouncer"
    cat >"$dir/bouncer/pgbouncer.ini" <<EOF
[databases]
* = host=$dir port=5432
[pgbouncer]
listen_addr =
listen_port = 5432
unix_socket_dir = $dir/bouncer
auth_type = trust
auth_file = $dir/bouncer/users.txt
pool_mode = transaction
default_pool_size = 1
max_client_conn = 200
ignore_startup_parameters = extra_float_digits,options
logfile = $dir/bouncer/pgbouncer.log
pidfile = $dir/bouncer/pgbouncer.pid
EOF
    echo '"gestor" ""' >"$dir/bouncer/users.txt"
    if [ "$(id -u)" = 0 ]; then chown -R postgres: "$dir/bouncer"; fi
    if ! as_owner "$bouncer" -d "$dir/bouncer/pgbouncer.ini" >>"$dir/setup.log" 2>&1; then
      echo "pgbouncer did not start" >>"$dir/setup.log"
      rm -rf "$dir/bouncer"
    fi
  fi
  echo "$dir" >"$state"
  ;;
promote)
  dir=$(cat "$state")
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  as_owner "$bindir/pg_ctl" -D "$dir/standby/data" -w promote >/dev/null 2>&1
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir=$(cat "$state")
  if [ -f "$dir/bouncer/pgbouncer.pid" ]; then kill "$(cat "$dir/bouncer/pgbouncer.pid")" 2>/dev/null; fi
  if [ -d "$dir/standby/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/standby/data" -m immediate -w stop >/dev/null 2>&1
  fi
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$dir" "$state"
  ;;
*)
  echo "usage: $0 start STATE [tls|standby] | promote STATE | stop STATE" >&2
  exit 2
  ;;
esac
