#!/usr/bin/env bash
# The layer check: every #include "..." in src/ and tools/ must point to the
# file's own layer entry or to a lower layer, as docs/layers.txt orders them.
# Prints file:line and the include for each one that points up or sideways
# and exits 1; exits 0 when there is none. Includes of system headers (<...>)
# are the seam's business and are not looked at here.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=${VEK_LAYERS:-docs/layers.txt}
mapfile -t files < <(find src tools -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
awk -v layers="$layers" '
BEGIN {
  level = 0
  while ((getline line < layers) > 0) {
    sub(/#.*/, "", line)
    if (line !~ /:/) continue
    name = line; sub(/:.*/, "", name); gsub(/[ \t]/, "", name)
    rest = line; sub(/^[^:]*:/, "", rest)
    level++
    count = split(rest, parts, /[ \t]+/)
    for (i = 1; i <= count; i++) {
      if (parts[i] == "") continue
      rank[parts[i]] = level
      layer[parts[i]] = name
    }
  }
  if (level == 0) { print layers ": no layers"; exit 2 }
}
# The entry that covers a path (relative to src/ or tools/), or "".
function entryOf(path,   best, e) {
  best = ""
  for (e in rank)
    if ((path == e || index(path, e "/") == 1) && length(e) > length(best)) best = e
  return best
}
FNR == 1 {
  rel = FILENAME
  sub(/^(src|tools)\//, "", rel)
  dir = rel
  sub(/\/[^\/]*$/, "", dir)
  self = entryOf(rel)
  if (self == "") { print FILENAME ": in no layer of " layers; bad = 1 }
}
self != "" && /^[ \t]*#[ \t]*include[ \t]*"/ {
  inc = $0
  sub(/^[^"]*"/, "", inc)
  sub(/".*/, "", inc)
  target = entryOf(inc)
  # A name without a folder is the including file'"'"'s neighbour.
  if (target == "" && inc !~ /\//) target = entryOf(dir "/" inc)
  if (target == "" || target == self) next
  if (rank[target] < rank[self]) next
  how = rank[target] > rank[self] ? "up" : "sideways"
  printf "%s:%d: %s  (points %s: %s [%s] from %s [%s])\n", FILENAME, FNR, $0, how, target, layer[target], self, layer[self]
  bad = 1
}
END { exit bad }
' "${files[@]}" || { echo "check-layers: includes against the layer order of $layers" >&2; exit 1; }
