#!/usr/bin/env python3
# The local demo's portal: a small HTTP server on 127.0.0.1 that serves the
# pages and the loader the launcher asks for. Demo code only.
#
#   server.py <site folder> <port file>
#
# It listens on a free port of 127.0.0.1 and writes that port to the port
# file. Addresses:
#   /portal/          the portal page, which shows the game page in a frame
#   /game/s1/         the game page: param elements naming the loader
#                     ("liburl", "libmd5", "size") and its parameters
#   /loader/demo.lod  the demo loader as a compressed block (<site>/demo.lod),
#                     with byte ranges (206) for resumed downloads
#   /mc/QarnoDemo.md5 the new-build digest text: the running demo program's
#                     (<site>/QarnoDemo.md5), so the update check finds none
#   /dev/bl           the loader blacklist: an empty list (no record)
# The loader's digest text is read from <site>/demo.lod.md5. Every request
# is logged to stdout. It stops on SIGTERM or SIGINT.
import http.server
import os
import signal
import sys

SITE, PORT_FILE = sys.argv[1], sys.argv[2]


def page(title, body):
    return ('<html><head><title>%s</title></head><body>%s</body></html>' % (title, body)).encode('utf-8')


class Portal(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def base(self):
        return 'http://127.0.0.1:%d' % self.server.server_address[1]

    def answer(self, status, body, kind='text/html; charset=utf-8', extra=()):
        self.send_response(status)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Connection', 'close')
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)
        self.close_connection = True

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path = self.path.split('?', 1)[0]
        if path in ('/', '/portal', '/portal/'):
            body = ('Qarno demo portal. Welcome back, player! Your server: Demo 1. '
                    '<iframe src="%s/game/s1/"></iframe>' % self.base())
            return self.answer(200, page('Qarno demo portal', body))
        if path in ('/game/s1', '/game/s1/'):
            with open(os.path.join(SITE, 'demo.lod.md5')) as f:
                digest = f.read().strip()
            params = [('liburl', self.base() + '/loader/demo.lod'), ('libmd5', digest), ('size', '20'),
                      ('param1', 'server=Demo 1'), ('param2', 'player=demo'), ('param3', 'quality=high')]
            body = 'The game starts here. ' + ''.join(
                '<param name="%s" value="%s">' % (k, v) for k, v in params)
            return self.answer(200, page('Qarno demo game page', body))
        if path == '/mc/QarnoDemo.md5':
            with open(os.path.join(SITE, 'QarnoDemo.md5'), 'rb') as f:
                return self.answer(200, f.read(), 'text/plain')
        if path == '/dev/bl':
            return self.answer(200, b'', 'application/octet-stream')
        if path == '/loader/demo.lod':
            with open(os.path.join(SITE, 'demo.lod'), 'rb') as f:
                data = f.read()
            wanted = self.headers.get('Range', '')
            if wanted.startswith('bytes='):
                first, _, last = wanted[6:].partition('-')
                start = int(first or 0)
                end = int(last) if last else len(data) - 1
                if start >= len(data):
                    return self.answer(416, b'', extra=[('Content-Range', 'bytes */%d' % len(data))])
                end = min(end, len(data) - 1)
                return self.answer(206, data[start:end + 1], 'application/octet-stream',
                                   [('Content-Range', 'bytes %d-%d/%d' % (start, end, len(data)))])
            return self.answer(200, data, 'application/octet-stream')
        return self.answer(404, page('Not found', 'Nothing here: ' + path))

    def log_message(self, format, *args):
        sys.stdout.write('portal: %s\n' % (format % args))
        sys.stdout.flush()


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Portal)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
with open(PORT_FILE + '.tmp', 'w') as f:
    f.write(str(server.server_address[1]))
os.replace(PORT_FILE + '.tmp', PORT_FILE)
try:
    server.serve_forever()
except (KeyboardInterrupt, SystemExit):
    pass
finally:
    server.server_close()
