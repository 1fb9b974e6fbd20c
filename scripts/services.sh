# Services that the tests need, started on loopback only and stopped when the run ends.
# Sourced by test.sh; each service exports the variables the tests read.
#
# Redis: a redis-server on a free loopback port, from a temporary configuration without
# persistence. Tests read KV_REDIS_CONF (the configuration file, which the Redis client
# reads as its own), KV_REDIS_PORT, and KV_REDIS_SERVER (the server program, for tests
# that start and stop a server of their own).

KV_SERVICES_DIR=""
KV_REDIS_PID=""

kv_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

start_redis() {
  local server port conf
  server=$(command -v redis-server || true)
  if [ -z "$server" ]; then
    echo "services: redis-server not found; the Redis tests will be skipped" >&2
    return 0
  fi
  port=$(kv_free_port)
  mkdir -p "$KV_SERVICES_DIR/redis"
  conf="$KV_SERVICES_DIR/redis/korvel-redis-server.conf"
  cat > "$conf" <<CONF
port $port
bind 127.0.0.1
protected-mode yes
daemonize no
save ""
appendonly no
dir $KV_SERVICES_DIR/redis
logfile $KV_SERVICES_DIR/redis/redis.log
CONF
  "$server" "$conf" &
  KV_REDIS_PID=$!
  local i
  for i in $(seq 1 100); do
    if redis-cli -h 127.0.0.1 -p "$port" ping 2>/dev/null | grep -q PONG; then
      export KV_REDIS_CONF="$conf" KV_REDIS_PORT="$port" KV_REDIS_SERVER="$server"
      return 0
    fi
    sleep 0.1
  done
  echo "services: redis-server did not answer on port $port; the Redis tests will be skipped" >&2
  kill "$KV_REDIS_PID" 2>/dev/null || true
  KV_REDIS_PID=""
}

start_services() {
  KV_SERVICES_DIR=$(mktemp -d /tmp/kv-services.XXXXXX)
  start_redis
}

stop_services() {
  if [ -n "$KV_REDIS_PID" ]; then
    kill "$KV_REDIS_PID" 2>/dev/null || true
    wait "$KV_REDIS_PID" 2>/dev/null || true
    KV_REDIS_PID=""
  fi
  if [ -n "$KV_SERVICES_DIR" ]; then
    rm -rf "$KV_SERVICES_DIR"
  fi
}
