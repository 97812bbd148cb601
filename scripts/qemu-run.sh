#!/usr/bin/env bash
# Runs an i686 Linux program under qemu-i386 with the system's i386 C library
# (-L /). Programs it starts through the shell that are i686 too (installers,
# vekpack) go through qemu as well: scripts/qemu-exec.c, built here once per
# change and preloaded. QEMU_CPU picks the processor model (default qemu32:
# no SSE4, AES-NI or PCLMUL; "max" offers them).
set -u
here=$(cd "$(dirname "$0")" && pwd)
dir=${VEK_QEMU_SHIM:-${TMPDIR:-/tmp}/vek-qemu-shim}
mkdir -p "$dir"
(
  flock 9
  if [ ! -f "$dir/.ready" ] || [ "$here/qemu-exec.c" -nt "$dir/.ready" ]; then
    mkdir -p "$dir/lib/x86_64-linux-gnu" "$dir/lib/i386-linux-gnu"
    cc -O2 -shared -fPIC -o "$dir/lib/x86_64-linux-gnu/vek-qemu-exec.so" "$here/qemu-exec.c" -ldl &&
      i686-linux-gnu-gcc -O2 -shared -fPIC -o "$dir/lib/i386-linux-gnu/vek-qemu-exec.so" "$here/qemu-exec.c" &&
      touch "$dir/.ready"
  fi
) 9>"$dir.lock"
export LD_PRELOAD="$dir/\$LIB/vek-qemu-exec.so${LD_PRELOAD:+:$LD_PRELOAD}"
exec qemu-i386 -L / "$@"
