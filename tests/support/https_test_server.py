#!/usr/bin/env python3
"""A loopback HTTPS server for tests of downloads.

Serves the files under --root for GET requests; empty path segments are
ignored, so "//update//news.txt" is root/update/news.txt. Beside a file, a
file of the same name plus ".mode" changes the answer:
  "404"      the status 404 with a short body
  "partial"  the status 200 announcing 100 bytes more than it sends, then
             the connection is closed
Every request appends "<path as sent>\t<user agent>" to --log. Once listening, the
port is written to --port-file (through a rename, so a reader never sees
half of it). Ends on SIGTERM.
"""
import argparse
import http.server
import os
import signal
import ssl
import sys


def main():
    parser = argparse.ArgumentParser()
    for name in ("--cert", "--key", "--root", "--port-file", "--log"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            # The path as sent: http.server folds a leading "//" in self.path.
            sent_path = self.requestline.split(" ")[1]
            with open(args.log, "a") as log:
                log.write("%s\t%s\n" % (sent_path, self.headers.get("User-Agent", "")))
            parts = [p for p in self.path.split("?")[0].split("/") if p and p != ".."]
            file = os.path.join(args.root, *parts)
            mode = ""
            if os.path.isfile(file + ".mode"):
                with open(file + ".mode") as f:
                    mode = f.read().strip()
            if not os.path.isfile(file) or mode == "404":
                body = b"not found"
                self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            with open(file, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            extra = 100 if mode == "partial" else 0
            self.send_header("Content-Length", str(len(body) + extra))
            self.end_headers()
            self.wfile.write(body)
            if extra:
                self.wfile.flush()
                self.close_connection = True

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, *unused):
            pass  # a client that hangs up on purpose (a body over its cap)

    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *unused: sys.exit(0))
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
