#!/usr/bin/env bash
# Starts the game where no GL driver can be loaded: start-up must fail with its log lines, the
# failure box (answered by the null back end) and status 255, not die inside Xlib.
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
SDL_AUDIODRIVER=dummy LIBGL_DRIVERS_PATH=/nonexistent TLV_UI_BACKEND=null timeout 60 "$exe" >"$dir/out.txt" 2>&1
status=$?
cat "$dir/out.txt"
[ "$status" -eq 255 ] || { echo "numori ended with status $status, not 255"; exit 1; }
for line in 'エンジンの初期化に失敗したため、アプリケーションを終了します。' 'MessageBox [Talvo 初期化エラー]' \
            'エンジンを終了しました。'; do
  grep -qF "$line" "$dir/numori_log.html" "$dir/out.txt" || { echo "missing from the log: $line"; exit 1; }
done
# The driver refuses either while the window is made (X errors) or when the device is.
grep -qE 'ウィンドウの初期化でエラーが発生しました。|D3D11 デバイスの作成に失敗しました。' "$dir/numori_log.html" ||
  { echo "missing from the log: the failing step's line"; exit 1; }
echo "numori refused to start without a GL driver"
