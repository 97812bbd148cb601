# The data sets of the benchmark scripts, made from this machine's files
# (sourced by roundtrip.sh and compare.sh; `make_sets WORK [SETS]` makes each
# set that is not there yet as a folder WORK/<set> that keeps the paths of
# the files it copies):
#   libs: .so files under /usr/lib below 8 MB, in name order, up to 40 MB
#   text: manual pages (uncompressed, sections 1, 3, 5, 7, 8, up to 20 MB)
#         and plain files of /usr/share/doc below 1 MB (up to 10 MB)
#   py:   Python sources and compiled modules from /usr/lib/python3*
#         (up to 40 MB), the kind of tree where solid streams once went wrong
#   tree: 5,000 files of /usr/share and /usr/lib up to 4 MB each, a stable
#         sample (make_tree.py), about 110 MB: an installer payload

# Copies the listed files (absolute paths) under $1/, keeping their paths,
# until $2 bytes. A path that differs from an earlier one only in case (in any
# of its folders or in the name) is left out: an archive's names are compared
# without case, as on Windows.
copy_listed() {
  local dest=$1 limit=$2 total=0 f s p clash
  local -A seen=()
  while read -r f; do
    clash=0 p=$f
    while [ -n "$p" ] && [ "$p" != / ]; do
      [ "${seen[${p,,}]:-$p}" = "$p" ] || { clash=1; break; }
      p=${p%/*}
    done
    [ $clash = 0 ] || continue
    p=$f
    while [ -n "$p" ] && [ "$p" != / ]; do seen[${p,,}]=$p; p=${p%/*}; done
    s=$(stat -c %s "$f")
    [ $((total + s)) -le "$limit" ] || break
    mkdir -p "$dest$(dirname "$f")"
    cp "$f" "$dest$f"
    total=$((total + s))
  done
}

make_sets() {
  local work=$1 sets=${2:-"libs text py tree"} set
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  for set in $sets; do
    [ -d "$work/$set" ] && continue
    rm -rf "$work/$set.part" && mkdir -p "$work/$set.part"
    # (copy_listed stops reading at its limit, which ends the commands before it early: || true)
    case $set in
      libs)
        find /usr/lib -name '*.so*' -type f -size -8M 2>/dev/null | LC_ALL=C sort |
          copy_listed "$work/$set.part" $((40 << 20)) || true ;;
      py)
        find /usr/lib/python3* -type f \( -name '*.py' -o -name '*.pyc' \) 2>/dev/null | LC_ALL=C sort |
          copy_listed "$work/$set.part" $((40 << 20)) || true ;;
      text)
        mkdir -p "$work/$set.part/man"
        local total=0 f out
        while read -r f; do
          out="$work/$set.part/man/$(basename "${f%.gz}")"
          zcat -f "$f" >"$out" 2>/dev/null || continue
          total=$((total + $(stat -c %s "$out")))
          [ $total -lt $((20 << 20)) ] || break
        done < <(find /usr/share/man/man1 /usr/share/man/man3 /usr/share/man/man5 /usr/share/man/man7 \
                   /usr/share/man/man8 -type f 2>/dev/null | LC_ALL=C sort)
        find /usr/share/doc -type f ! -name '*.gz' -size -1024k 2>/dev/null | LC_ALL=C sort |
          copy_listed "$work/$set.part/doc.tmp" $((10 << 20)) || true
        mv "$work/$set.part/doc.tmp/usr/share/doc" "$work/$set.part/doc" && rm -rf "$work/$set.part/doc.tmp" ;;
      tree)
        python3 "$here/make_tree.py" "$work/$set.part" >/dev/null ;;
      *) echo "unknown set $set" >&2; return 2 ;;
    esac
    mv "$work/$set.part" "$work/$set"
  done
}
