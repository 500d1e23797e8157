#!/bin/sh
# web/serve.sh FOLDER [PORT]: serves the page on this machine only, with
# Python's own web server, and says where (make web-serve).
set -eu
folder=$1
port=${2:-8032}
[ -f "$folder/index.html" ] || {
    echo "web/serve.sh: no page in $folder (make web builds it)" >&2
    exit 1
}
echo "The demo is at http://localhost:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$folder"
