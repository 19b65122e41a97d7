#!/usr/bin/env bash
# Serves build/web/ on this machine only and prints its address; PORT picks
# the port (0: any free one). Build it first with scripts/build-web.sh.
set -euo pipefail
folder=$(cd "$(dirname "$0")/.." && pwd)/build/web
[ -f "$folder/index.html" ] || { echo "no page in $folder: run scripts/build-web.sh first" >&2; exit 1; }
exec python3 -u - "$folder" "${PORT:-8320}" <<'PY'
import functools, http.server, sys

folder, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
handler.func.extensions_map[".wasm"] = "application/wasm"
handler.func.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
server.serve_forever()
PY
