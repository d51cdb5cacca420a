#!/usr/bin/env bash
# Starts the game where SDL has no sound driver to open: the mastering voice fails, and without
# "Sound.bIgnoreError" start-up fails with status 255.
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
SDL_AUDIODRIVER=no-such-driver TLV_UI_BACKEND=null timeout 60 "$exe" >"$dir/out.txt" 2>&1
status=$?
cat "$dir/out.txt"
[ "$status" -eq 255 ] || { echo "numori ended with status $status, not 255"; exit 1; }
for line in 'XAudio2: マスターボイスの作成に失敗しました。サウンドデバイスが有効か確認してください。' \
            'エンジンの初期化に失敗したため、アプリケーションを終了します。' 'エンジンを終了しました。'; do
  grep -qF "$line" "$dir/numori_log.html" "$dir/out.txt" || { echo "missing from the log: $line"; exit 1; }
done
echo "numori refused to start without a sound device"
