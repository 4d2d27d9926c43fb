#!/usr/bin/env python3
"""A real web server (Debian's nginx) for the Windows test programs and benchmarks.

Why a helper: the test programs run under Wine and cannot start a Linux
program themselves. This helper is a Linux process started beside them (by a
ctest FIXTURES_SETUP test, or by bench/run-bench.sh); a program asks it, over
a line protocol on 127.0.0.1, for nginx instances and for faults, and reads
the instance's folder (logs, served files) through Wine's drive Z:.

    nginx-fixture.py start STATE_DIR [--watch PID]
        starts the helper in the background and returns once it listens; it
        writes STATE_DIR/control (its port) and STATE_DIR/pid, and ends by
        itself when process PID (default: the caller's parent) is gone
    nginx-fixture.py stop STATE_DIR
        stops the helper by its pid; it stops every nginx still running by
        that nginx's own pid. Exit code 1 when an instance was still running
        (a program that did not stop its own server) or a process is left.

Commands (one line each, one reply line "ok ..." or "error <why>"):
    start [max_ranges=N] [limit_rate=N] [keepalive_requests=N]
        a new nginx on a free port of 127.0.0.1 with a config of its own in a
        fresh folder (its name holds a blank and non-ASCII letters); replies
        "ok <id> <port> <folder>": files under <folder>/root are served, the
        access log <folder>/logs/access.log has one line per request:
        <connection> <connection_requests> <status> <bytes_sent> "<range>" <uri>
    stop ID       fast stop by its pid (SIGTERM; SIGKILL of its group after 10 s)
    kill ID       SIGKILL of the instance's process group (its master's pid), at once
    restart ID    the same config on the same port again (after stop or kill)
    status ID N   every answer becomes status N (403, 404, 500 or 503) until "status ID 0"
    pid ID        "ok <pid>" of its master, 0 when it is not running
    remove ID     stop it and delete its folder
Each nginx runs in its own session (process group = its master's pid), with
daemon off, so this helper is its parent and reaps it; nothing is ever looked
up or stopped by name.
"""
import os
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
STATUSES = (403, 404, 500, 503)


def quote(path):
    return '"' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def group_members(pgid):
    """Pids of the processes (zombies included) of process group `pgid`."""
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid:
            out.append(int(entry))
    return out


def become_subreaper():
    """Orphans of this helper's children (the workers of a killed master) come here to be reaped."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        pass


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


class Instance:
    def __init__(self, ident, options):
        self.ident = ident
        self.options = options
        self.folder = tempfile.mkdtemp(prefix="qarno nginx \u00e9\u00df-")
        for sub in ("root", "logs", "flags", "tmp"):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
        # Workers of a root master run as nobody: let them in.
        for d in (self.folder, os.path.join(self.folder, "root")):
            os.chmod(d, 0o755)
        self.port = 0
        self.process = None

    def config(self):
        f = self.folder
        o = self.options
        tmp = os.path.join(f, "tmp")
        lines = [
            "daemon off;",
            "worker_processes 1;",
            "pid %s;" % quote(os.path.join(f, "nginx.pid")),
            "error_log %s warn;" % quote(os.path.join(f, "logs", "error.log")),
            "events { worker_connections 512; }",
            "http {",
            "  default_type application/octet-stream;",
            "  log_format qarno '$connection $connection_requests $status $bytes_sent \"$http_range\" $request_uri';",
            "  access_log %s qarno;" % quote(os.path.join(f, "logs", "access.log")),
        ]
        for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"):
            lines.append("  %s_temp_path %s;" % (kind, quote(os.path.join(tmp, kind))))
        lines += [
            "  sendfile on;",
            "  keepalive_requests %d;" % int(o.get("keepalive_requests", 1000)),
            "  keepalive_timeout 65;",
            "  server {",
            "    listen 127.0.0.1:%d;" % self.port,
            "    root %s;" % quote(os.path.join(f, "root")),
        ]
        if "max_ranges" in o:
            lines.append("    max_ranges %d;" % int(o["max_ranges"]))
        if "limit_rate" in o:
            lines.append("    limit_rate %d;" % int(o["limit_rate"]))
        lines.append("    location / {")
        for code in STATUSES:
            lines.append("      if (-f %s) { return %d; }" % (quote(os.path.join(f, "flags", str(code))), code))
        lines += ["    }", "  }", "}"]
        return "\n".join(lines) + "\n"

    def running(self):
        return self.process is not None and self.process.poll() is None

    def launch(self, keep_port):
        last = ""
        for _ in range(5):
            if not keep_port or self.port == 0:
                self.port = free_port()
            conf = os.path.join(self.folder, "nginx.conf")
            with open(conf, "w") as out:
                out.write(self.config())
            err = open(os.path.join(self.folder, "logs", "stderr.log"), "ab")
            self.process = subprocess.Popen(
                [NGINX, "-p", self.folder, "-c", conf, "-e", os.path.join(self.folder, "logs", "error.log")],
                stdin=subprocess.DEVNULL, stdout=err, stderr=err, start_new_session=True)
            err.close()
            for _ in range(200):
                if listening(self.port):
                    return ""
                if self.process.poll() is not None:
                    break
                time.sleep(0.025)
            self.halt(signal.SIGKILL)
            try:
                with open(os.path.join(self.folder, "logs", "error.log")) as log:
                    last = log.read().strip().splitlines()[-1:]
            except OSError:
                last = []
            last = last[0] if last else "nginx did not listen"
            if keep_port:
                time.sleep(0.2)
        return last

    def halt(self, sig, wait=10.0):
        """Signals the instance by its own pid and reaps it; SIGKILL of its group when it lingers."""
        if self.process is None:
            return
        pid = self.process.pid
        if self.process.poll() is None:
            try:
                if sig == signal.SIGKILL:
                    os.killpg(pid, signal.SIGKILL)
                else:
                    os.kill(pid, sig)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(wait)
            except subprocess.TimeoutExpired:
                os.killpg(pid, signal.SIGKILL)
                self.process.wait()
        # Workers left by a killed master share its group: end them too, and
        # reap them (they were handed to this helper, their subreaper).
        try:
            os.killpg(pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        for _ in range(200):
            members = group_members(pid)
            if not members:
                break
            for member in members:
                try:
                    os.waitpid(member, os.WNOHANG)
                except ChildProcessError:
                    pass
            time.sleep(0.01)
        self.process = None

    def set_status(self, code):
        for c in STATUSES:
            path = os.path.join(self.folder, "flags", str(c))
            if c == code:
                open(path, "w").close()
            elif os.path.exists(path):
                os.remove(path)


class Helper:
    def __init__(self):
        self.lock = threading.Lock()
        self.instances = {}
        self.next = 1
        self.log = None

    def command(self, words):
        if not words:
            return "error empty command"
        name, args = words[0], words[1:]
        with self.lock:
            if name == "start":
                options = {}
                for a in args:
                    key, _, value = a.partition("=")
                    if key not in ("max_ranges", "limit_rate", "keepalive_requests") or not value.isdigit():
                        return "error bad option " + a
                    options[key] = value
                inst = Instance(self.next, options)
                self.next += 1
                why = inst.launch(False)
                if why:
                    shutil.rmtree(inst.folder, ignore_errors=True)
                    return "error " + why
                self.instances[inst.ident] = inst
                self.note("started %d (pid %d) on port %d" % (inst.ident, inst.process.pid, inst.port))
                return "ok %d %d %s" % (inst.ident, inst.port, inst.folder)
            if not args or not args[0].isdigit() or int(args[0]) not in self.instances:
                return "error no such instance"
            inst = self.instances[int(args[0])]
            if name == "stop":
                inst.halt(signal.SIGTERM)
                return "ok"
            if name == "kill":
                inst.halt(signal.SIGKILL)
                return "ok"
            if name == "restart":
                if inst.running():
                    return "error still running"
                why = inst.launch(True)
                return "error " + why if why else "ok %d" % inst.port
            if name == "status":
                code = int(args[1]) if len(args) > 1 and args[1].isdigit() else -1
                if code != 0 and code not in STATUSES:
                    return "error unsupported status"
                inst.set_status(code)
                return "ok"
            if name == "pid":
                return "ok %d" % (inst.process.pid if inst.running() else 0)
            if name == "remove":
                inst.halt(signal.SIGTERM)
                shutil.rmtree(inst.folder, ignore_errors=True)
                del self.instances[inst.ident]
                return "ok"
            return "error unknown command " + name

    def shutdown(self):
        """Stops what is left; returns the instances that were still running."""
        left = []
        with self.lock:
            for inst in self.instances.values():
                if inst.running():
                    left.append(inst.ident)
                inst.halt(signal.SIGTERM)
                shutil.rmtree(inst.folder, ignore_errors=True)
            self.instances.clear()
        return left

    def note(self, text):
        if self.log:
            self.log.write(time.strftime("%H:%M:%S ") + text + "\n")
            self.log.flush()


def serve(state, watch):
    become_subreaper()
    helper = Helper()
    helper.log = open(os.path.join(state, "helper.log"), "a")

    class Handler(socketserver.StreamRequestHandler):
        def handle(self):
            line = self.rfile.readline().decode("utf-8", "replace").strip()
            try:
                reply = helper.command(line.split())
            except Exception as e:  # a reply in every case: the program waits for one
                reply = "error %s" % e
            self.wfile.write((reply + "\n").encode("utf-8"))

    socketserver.ThreadingTCPServer.allow_reuse_address = True
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    done = threading.Event()

    def finish(*_):
        done.set()

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(state, "control.new"), "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.replace(os.path.join(state, "control.new"), os.path.join(state, "control"))
    while not done.wait(0.5):
        if watch:
            try:
                os.kill(watch, 0)
            except ProcessLookupError:
                helper.note("watched process %d is gone" % watch)
                break
    server.shutdown()
    left = helper.shutdown()
    with open(os.path.join(state, "left"), "w") as out:
        out.write("".join("%d\n" % i for i in left))
    helper.note("stopped; instances still running at the end: %s" % (left or "none"))


def start(state, watch):
    os.makedirs(state, exist_ok=True)
    stop(state, quiet=True)
    for name in ("control", "left"):
        if os.path.exists(os.path.join(state, name)):
            os.remove(os.path.join(state, name))
    child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", state, str(watch)],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    with open(os.path.join(state, "pid"), "w") as out:
        out.write("%d\n" % child.pid)
    for _ in range(200):
        if os.path.exists(os.path.join(state, "control")):
            print("nginx fixture listening (helper pid %d)" % child.pid)
            return 0
        if child.poll() is not None:
            break
        time.sleep(0.05)
    print("nginx fixture did not start", file=sys.stderr)
    return 1


def stop(state, quiet=False):
    try:
        with open(os.path.join(state, "pid")) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        if not quiet:
            print("nginx fixture: not running", file=sys.stderr)
        return 0 if quiet else 1
    os.remove(os.path.join(state, "pid"))
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return 0
    for _ in range(600):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            break
        time.sleep(0.05)
    else:
        os.killpg(pid, signal.SIGKILL)
        print("nginx fixture: the helper did not stop; killed", file=sys.stderr)
        return 1
    if quiet:
        return 0
    try:
        with open(os.path.join(state, "left")) as f:
            left = f.read().split()
    except OSError:
        left = []
    if left:
        print("nginx fixture: instances still running at the end (not stopped by their program): %s"
              % " ".join(left), file=sys.stderr)
        return 1
    print("nginx fixture stopped")
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "start":
        watch = os.getppid()
        if len(argv) >= 5 and argv[3] == "--watch":
            watch = int(argv[4])
        return start(argv[2], watch)
    if len(argv) >= 3 and argv[1] == "stop":
        return stop(argv[2])
    if len(argv) >= 4 and argv[1] == "serve":
        serve(argv[2], int(argv[3]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
