#!/bin/sh
# Runs a test program of the window's backend under Wine on an Xvfb display of its own. The Wine
# session of the prefix must start with that display: one started by a program without a display
# has no window system for the programs that join it, so this waits for the prefix's session to
# end first (the test runs alone). Links the backend hands to the system (ShellExecuteW) must not
# reach the build machine's browser: Wine's bridge to it is switched off.
#   under_xvfb.sh <program.exe>
set -eu
wineserver --wait
WINEDLLOVERRIDES="winebrowser.exe=d"
export WINEDLLOVERRIDES
exec xvfb-run -a -s "-screen 0 1600x1000x24" wine "$1"
