#!/usr/bin/env python3
"""Independent model of the password key derivation, used to produce the
known-answer values in decryptor_test.cpp.

The hash values come from hashlib (standard SHA-1). The in-place variant
(keepInput false) is modelled from its definition: every whole 64-byte block
that an update hashes directly in the caller's buffer is replaced afterwards
by the schedule words W(64)..W(79) of that block, little-endian. The 3-byte
counter is too short to be hashed in place, so only the input buffer changes.

Usage: derive_reference.py PASSWORD [SALT_HEX] [keep|inplace]
Prints the key and IV in hex and, with --encrypt HEX, the CBC encryption of
HEX (a multiple of 16 bytes) through the openssl command line tool.
"""
import hashlib
import struct
import subprocess
import sys


def rotl1(x):
    return ((x << 1) | (x >> 31)) & 0xFFFFFFFF


def schedule_tail(block):
    w = list(struct.unpack(">16I", block))
    for t in range(16, 80):
        w.append(rotl1(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16]))
    return struct.pack("<16I", *w[64:80])


def derive(password, salt, keep_input):
    data = bytearray(password.encode("cp1252").decode("cp1252").encode("utf-16-le")[:254])
    if salt is not None:
        data += salt
    h = hashlib.sha1()
    total = 0

    def update(buf, may_change):
        nonlocal total
        used = total % 64
        h.update(bytes(buf))
        total += len(buf)
        if keep_input or not may_change or used + len(buf) < 64:
            return
        pos = 64 - used
        while len(buf) - pos >= 64:
            buf[pos:pos + 64] = schedule_tail(bytes(buf[pos:pos + 64]))
            pos += 64

    iv = bytearray(16)
    for i in range(0x40000):
        update(data, True)
        update(bytearray([i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF]), False)
        if i % 0x4000 == 0:
            iv[i // 0x4000] = h.copy().digest()[19]
    d = h.digest()
    key = b"".join(d[4 * k:4 * k + 4][::-1] for k in range(4))
    return key, bytes(iv)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    plain = None
    for a in sys.argv[1:]:
        if a.startswith("--encrypt="):
            plain = bytes.fromhex(a.split("=", 1)[1])
    password = args[0]
    salt = bytes.fromhex(args[1]) if len(args) > 1 and args[1] != "-" else None
    keep = (args[2] if len(args) > 2 else "keep") == "keep"
    key, iv = derive(password, salt, keep)
    print("key", key.hex())
    print("iv ", iv.hex())
    if plain is not None:
        out = subprocess.run(["openssl", "enc", "-aes-128-cbc", "-nopad", "-K", key.hex(), "-iv", iv.hex()],
                             input=plain, capture_output=True, check=True).stdout
        print("cipher", out.hex())


if __name__ == "__main__":
    main()
