#!/bin/sh
# The real program, on a system without the WebView2 runtime, stops before its window opens: a
# message box says why and how to get the runtime, standard error says the same, and the exit code
# is not zero. The box is a real window on an Xvfb display: the test finds it, keeps a picture of
# it, and presses its button, as an operator would; without a display the box would not show at
# all, and the program would go on as if the operator had read it.
#   no_runtime.sh <vantor.exe> <folder for the pictures and a copy of the program>
set -eu
program=$1
out=$2
mkdir -p "$out"
# A window joins the desktop of its Wine server, which the first program of the prefix made: with
# another test's program already running there without a display, the box would open on no
# screen. This test has a server, and so a desktop, of its own: a copy of the run's prefix.
rm -rf "$out/prefix"
cp -a "$WINEPREFIX" "$out/prefix"
WINEPREFIX=$out/prefix
export WINEPREFIX
trap 'wineserver -k 2>/dev/null || true' EXIT

# Answers the one message box of the program that runs as `$1` with its picture kept as `$2`;
# the program's standard error goes to `$3`; prints the program's exit code.
cat >"$out/answer_box.sh" <<'INNER'
set -u
# A Wine session of the prefix started without a display would have no window system for it.
wineserver --wait
wine "$1" --version 2>"$3" &
pid=$!
box=$(timeout 120 xdotool search --sync --name '^塔霖$' | head -n 1)
if [ -z "$box" ]; then
  echo "no message box appeared" >&2
  kill "$pid" 2>/dev/null
  wait "$pid"
  echo none
  exit 0
fi
sleep 1
import -window root "$2"
xdotool windowfocus --sync "$box" key Return
waited=0
while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 60 ]; do
  sleep 1
  waited=$((waited + 1))
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end once its box was answered" >&2
  kill "$pid"
  wait "$pid"
  echo none
  exit 0
fi
wait "$pid"
echo $?
INNER

failures=0
# case | program | what standard error must say
check() {
  name=$1 exe=$2 expected=$3
  before=$failures
  code=$(xvfb-run -a -s "-screen 0 1600x1000x24" sh "$out/answer_box.sh" "$exe" "$out/$name.png" "$out/$name.err")
  said=$(cat "$out/$name.err")
  if [ "$code" = none ] || [ "$code" = 0 ]; then
    echo "FAIL $name: exit code $code (a message box and a non-zero exit code expected)"
    failures=$((failures + 1))
  fi
  for text in "$expected" "vantor: fatal: 无法创建主窗口"; do
    case $said in
      *"$text"*) ;;
      *)
        echo "FAIL $name: standard error lacks \"$text\"; it said:"
        echo "$said"
        failures=$((failures + 1))
        ;;
    esac
  done
  [ "$failures" = "$before" ] && echo "ok $name: exit code $code, picture in $out/$name.png"
}

# The SDK's own loader beside the program, and no runtime installed in the Wine prefix.
check no_runtime "$program" "找不到 Microsoft Edge WebView2 运行时，塔霖无法显示控制台。请从 https://developer.microsoft.com/microsoft-edge/webview2/ 下载并安装"
# A copy of the program without the loader beside it.
mkdir -p "$out/without_loader"
cp "$program" "$out/without_loader/"
check no_loader "$out/without_loader/$(basename "$program")" "找不到 WebView2Loader.dll (它应与程序在同一文件夹，请重新安装塔霖)"

[ "$failures" = 0 ]
