# Services that the tests need, started on loopback only and stopped when the run ends.
# Sourced by test.sh; each service exports the variables the tests read.

KV_SERVICES_DIR=""

start_services() {
  KV_SERVICES_DIR=$(mktemp -d /tmp/kv-services.XXXXXX)
}

stop_services() {
  if [ -n "$KV_SERVICES_DIR" ]; then
    rm -rf "$KV_SERVICES_DIR"
  fi
}
