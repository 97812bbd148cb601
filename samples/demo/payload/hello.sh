#!/bin/sh
# The demo's setup program: says where it runs and which installer started it.
echo "Hello from the demo setup program in $(pwd)"
echo "started by the installer $sfxname"
