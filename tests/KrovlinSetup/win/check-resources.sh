#!/bin/sh
# Lists the executable's resources with the cross objdump and checks that the skin archive,
# the icon, the manifest and the version information are there.
# usage: check-resources.sh TRIPLE EXE SKIN_ZIP
set -eu
triple=$1 exe=$2 zip=$3
fail() { echo "check-resources: $*" >&2; exit 1; }

# One line per resource: TYPE NAME SIZE (types and names as objdump shows them: a text,
# or a hexadecimal id such as 0x00000e for RT_GROUP_ICON).
table=$("$triple-objdump" -p "$exe" | awk '
  /The .rsrc Resource Directory/ { on = 1; next }
  !on { next }
  /Entry:/ {
    match($0, /^[0-9a-f]+ +/); depth = RLENGTH
    if ($0 ~ /Entry: name:/) { v = $0; sub(/.*\]: /, "", v); sub(/,.*/, "", v) }
    else { v = $0; sub(/.*Entry: ID: /, "", v); sub(/,.*/, "", v) }
    if (type_depth == 0 || depth <= type_depth) { type_depth = depth; type = v }
    else if (name_depth == 0 || depth <= name_depth) { name_depth = depth; name = v }
  }
  /Leaf:/ { s = $0; sub(/.*Size: /, "", s); sub(/,.*/, "", s); print type, name, s }
')
[ -n "$table" ] || fail "no resources in $exe"
has() { echo "$table" | grep -q -E "$1" || fail "$2"; }

size=$(stat -c %s "$zip")
has "^ZIPRES 0x00008a " "no ZIPRES resource with id 138"
has "^ZIPRES 0x00008a 0x0*$(printf '%x' "$size")\$" "ZIPRES 138 differs in size from $zip ($size bytes)"
has "^0x000003 " "no icon images (RT_ICON)"
has "^0x00000e 0x00008f " "no icon group 143 (RT_GROUP_ICON)"
has "^0x000018 " "no manifest (RT_MANIFEST)"
has "^0x000010 " "no version information (RT_VERSION)"
echo "resources ok: ZIPRES 138 ($size bytes), icon 143, manifest, version"
