#!/bin/sh
# Runs a test program of the window's backend under Wine on an Xvfb display of its own. Links the
# backend hands to the system (ShellExecuteW) must not reach the build machine's browser: Wine's
# bridge to it is switched off.   under_xvfb.sh <program.exe>
set -eu
WINEDLLOVERRIDES="winebrowser.exe=d"
export WINEDLLOVERRIDES
exec xvfb-run -a -s "-screen 0 1600x1000x24" wine "$1"
