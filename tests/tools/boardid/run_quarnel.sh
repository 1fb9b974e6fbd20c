#!/usr/bin/env bash
# Runs quarnel against fixture machines and checks its exit code, that it prints
# nothing and that it leaves no log file on its normal road.
set -u
exe=$1
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run <name> <expected exit code> <setup commands...>: a fresh root and firmware tree.
run() {
  local name=$1 expected=$2
  shift 2
  local root=$work/$name
  mkdir -p "$root/drive_c" "$root/registry" "$root/firmware"
  (cd "$root" && eval "$@")
  local out
  out=$(cd "$root/drive_c" && KORVEL_SYSTEM_ROOT=$root KORVEL_FIRMWARE_ROOT=$root/firmware "$exe" 2>&1)
  local code=$?
  if [ "$code" != "$expected" ]; then
    echo "FAIL $name: exit code $code, expected $expected"; fail=1
  fi
  if [ -n "$out" ]; then
    echo "FAIL $name: printed: $out"; fail=1
  fi
  if [ -e "$root/drive_c/Logs" ]; then
    echo "FAIL $name: wrote a log folder"; fail=1
  fi
}

bios() {  # bios <value name> <text>: a REG_SZ under the BIOS key of the registry file
  printf '{ "HARDWARE\\\\DESCRIPTION\\\\System\\\\BIOS": { "%s": { "type": "REG_SZ", "data": "%s" } } }' "$1" "$2" \
    > registry/HKEY_LOCAL_MACHINE.json
}
dmi() {  # dmi <file> <text>: a sysfs value with its trailing line feed
  mkdir -p firmware/sys/class/dmi/id && printf '%s\n' "$2" > "firmware/sys/class/dmi/id/$1"
}
dsdt() {  # dsdt <oem id> <table id>: a DSDT header
  mkdir -p firmware/sys/firmware/acpi/tables
  python3 -c "import sys,struct; sys.stdout.buffer.write(b'DSDT'+struct.pack('<IBB',36,2,0)+sys.argv[1].encode().ljust(6)+sys.argv[2].encode().ljust(8)+struct.pack('<I',0x01072009)+b'INTL'+struct.pack('<I',0x20120913))" "$1" "$2" \
    > firmware/sys/firmware/acpi/tables/DSDT
}

run none 255 true
run mitx 6 bios BaseBoardProduct MITX-CORE-810/820
run mitx-sysfs 6 dmi board_name MITX-CORE-810/820
run ic17x 8 bios BaseBoardProduct IC17X
run wade 9 dmi board_name WADE-8132-R7Q
run aic 7 "dmi board_vendor AIC; dmi product_name Grantley"
run ami 5 dsdt ALASKA "'A M I'"
run ami-other-table 255 dsdt ALASKA "'B M I'"
run marker-console 6 "touch drive_c/SoundKorvelConsole.txt"
run marker-console2 8 "touch drive_c/SoundKorvelConsole2.txt"
run marker-folder 255 "mkdir drive_c/SoundKorvelConsole2.txt"
run marker-engine 7 "touch drive_c/SoundKorvelEngine.txt"
run marker-windrake 5 "touch drive_c/WindrakeKorvel.txt"
run lower-case 255 bios BaseBoardProduct mitx-core-810/820
exit $fail
