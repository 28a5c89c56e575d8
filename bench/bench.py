"""The benchmark proper, started by bench/run.sh with a built tree: makes the
floors from each program's own output, checks them byte for byte against
it, times program and floors in rotating rounds (bench/timing_loop.c) and
prints the tables as Markdown, with the goals below them; with --node also
the node path and a session of vantor-node with its peak memory.

  bench.py --bin DIR --timing-loop PATH --work DIR [--rounds N]
           [--memory-runs N] [--libc musl|glibc] [--node PATH] [--smoke]

--smoke: few rounds, and a failure when a floor's bytes differ, a command
fails or (with --libc musl) a program is above its size limit; the goals
on time are not checked, since one loaded moment must not fail a test.
"""
import argparse
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import floors  # noqa: E402

TRAILER = ["7", "DB0VTR", "DL1ABC"]
SIZE_LIMIT = 64 * 1024      # each program, stripped
MEMORY_LIMIT = 64           # KiB, peak resident (private + file-backed)
GOAL_PROGRAM = 1.2          # against the no-libc floor
GOAL_LAUNCHER = 1.3         # RUN starting Dipol, against the launcher floor
GOAL_NODE = 1.3             # the node path, against the program alone


class Bench:
    def __init__(self, options):
        self.options = options
        self.work = pathlib.Path(options.work)
        self.bin = pathlib.Path(options.bin)
        self.failures = []
        self.goals = []

    def fail(self, text):
        self.failures.append(text)
        print("FAILED: " + text, file=sys.stderr)

    def output_of(self, command):
        """The bytes and exit code of one run with standard output a file,
        as in the timed runs."""
        out = self.work / "capture.out"
        with open(out, "wb") as sink:
            code = subprocess.run(command, stdout=sink, stdin=subprocess.DEVNULL).returncode
        return out.read_bytes(), code

    def floor(self, name, source, glibc=False):
        return str(floors.build(source, self.work / name, glibc))

    def checked(self, name, command, expected):
        """Fails unless command writes exactly the expected bytes, exit 0."""
        data, code = self.output_of(command)
        if data != expected or code != 0:
            self.fail("%s: wrote %d bytes (exit %d), not the %d bytes of the program"
                      % (name, len(data), code, len(expected)))
        return command

    def timed(self, commands, memory=True, prefix=()):
        """PREFIX: a command line that the timing loop runs under."""
        args = [self.options.timing_loop, str(self.options.rounds),
                str(self.options.memory_runs if memory else 0), str(self.work / "timed.out")]
        for command in commands:
            args += ["--"] + command
        done = subprocess.run(list(prefix) + args, stdout=subprocess.PIPE, text=True)
        if done.returncode != 0:
            self.fail("timing_loop failed for %s" % commands[0][0])
            return None
        rows = []
        for line in done.stdout.splitlines():
            field = line.split()
            value = lambda key, n=1: field[field.index(key) + n]  # noqa: E731
            number = lambda text: None if text == "-" else float(text)  # noqa: E731
            rows.append({"time": number(value("time_us")), "ratio": number(value("ratio")),
                         "q1": number(value("ratio", 2)), "q3": number(value("ratio", 3)),
                         "hwm": number(value("hwm")), "anon": number(value("anon")),
                         "file": number(value("file"))})
        return rows

    # ---- the three tables

    def programs(self):
        print("\n| run | time | no-libc floor | ratio (quartiles) | glibc static floor | ratio |"
              " peak memory: program (private + file-backed) | no-libc floor | glibc floor |")
        print("|---|---|---|---|---|---|---|---|---|")
        runs = [("`Dipol 3.75 2.4` + trailer", "Dipol", ["3.75", "2.4"] + TRAILER, True),
                ("`Kreis 100 x 10` + trailer", "Kreis", ["100", "x", "10"] + TRAILER, True),
                ("`Dipol` usage", "Dipol", [], False)]
        for index, (label, program, words, goal) in enumerate(runs):
            command = [str(self.bin / program)] + words
            data, code = self.output_of(command)
            if code != 0:
                self.fail("%s ended with exit code %d" % (label, code))
                continue
            bare = self.checked("no-libc floor of " + label,
                                [self.floor("floor%d" % index, floors.write_floor_source(data))], data)
            glibc = self.checked("glibc floor of " + label,
                                 [self.floor("glibc%d" % index, floors.glibc_write_source(data), True)], data)
            rows = self.timed([command, bare, glibc])
            if rows is None:
                continue
            me, floor, gl = rows
            print("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                label, us(me["time"]), us(floor["time"]), ratio(floor), us(gl["time"]), ratio(gl),
                memory(me), memory(floor), memory(gl)))
            if goal:
                self.goal("%s: time against the no-libc floor" % program, floor["ratio"], GOAL_PROGRAM, "x")
                if me["hwm"] is not None and me["hwm"] >= 0:
                    self.goal("%s: peak memory" % program, me["hwm"], MEMORY_LIMIT, " KiB")
        self.floor_sizes = {"no-libc floor (Dipol report)": self.work / "floor0",
                            "glibc static floor (Dipol report)": self.work / "glibc0"}

    def launcher(self):
        """RUN starting Dipol with a full report, against the launcher floor."""
        folder = self.work / "launcher"
        programs = folder / "programs"
        programs.mkdir(parents=True, exist_ok=True)
        shutil.copy2(self.bin / "RUN", folder / "RUN")
        shutil.copy2(self.bin / "Dipol", programs / "Dipol.exe")
        (folder / "config.run").write_bytes(b"%s\r\n73 de DB0VTR\r\n" % bytes(programs))
        # The user's words carry Dipol's own trailer; RUN drops the host's.
        child_words = ["3.75", "2.4"] + TRAILER
        run = [str(folder / "RUN"), "Dipol"] + child_words + TRAILER
        data, code = self.output_of(run)
        alone, _ = self.output_of([str(programs / "Dipol.exe")] + child_words)
        if code != 0 or not data.startswith(alone) or len(data) == len(alone):
            self.fail("RUN's output is not Dipol's report followed by RUN's own lines")
            return
        own = data[len(alone):]
        child = self.floor("launcher_child", floors.write_floor_source(alone))
        gchild = self.floor("glibc_launcher_child", floors.glibc_write_source(alone), True)
        bare = self.checked("launcher floor", [self.floor(
            "launcher_floor", floors.launcher_floor_source(child, child_words, own))], data)
        glibc = self.checked("glibc launcher floor", [self.floor(
            "glibc_launcher_floor", floors.glibc_launcher_source(gchild, child_words, own), True)], data)
        rows = self.timed([run, bare, glibc])
        if rows is None:
            return
        me, floor, gl = rows
        print("\n| run | time | launcher floor, no libc | ratio (quartiles) |"
              " launcher floor, glibc static | ratio | peak memory of RUN itself | of the no-libc launcher |")
        print("|---|---|---|---|---|---|---|---|")
        print("| `RUN Dipol 3.75 2.4 7 DB0VTR DL1ABC` + trailer | %s | %s | %s | %s | %s | %s | %s |" % (
            us(me["time"]), us(floor["time"]), ratio(floor), us(gl["time"]), ratio(gl),
            memory(me), memory(floor)))
        self.goal("RUN starting Dipol: time against the launcher floor", floor["ratio"], GOAL_LAUNCHER, "x")
        if me["hwm"] is not None and me["hwm"] >= 0:
            self.goal("RUN: peak memory", me["hwm"], MEMORY_LIMIT, " KiB")

    def node(self, *arguments):
        """vantor-node with the settings file a sysop has: the shipped one
        with the station's call, read on every call as the installed one is."""
        settings = self.work / "vantor.conf"
        if not settings.exists():
            shipped = (pathlib.Path(__file__).resolve().parent.parent / "examples" / "vantor.conf").read_bytes()
            settings.write_bytes(shipped.replace(b"\nHOST_CALL=N0CALL\n",
                                                 b"\nHOST_CALL=%s\n" % TRAILER[1].encode()))
        return [self.options.node, "--settings", str(settings)] + list(arguments)

    def node_path(self):
        """What a node starts per call, against Dipol started directly with
        the same words and trailer; the call form reads the settings file."""
        words = ["3.75", "2.4"]
        alone = [str(self.bin / "Dipol")] + words + TRAILER
        expected, _ = self.output_of(alone)
        paths = []
        if self.options.node:
            paths.append(("`vantor-node call Dipol DL1ABC 3.75 2.4`, reading vantor.conf",
                          self.node("call", "Dipol", TRAILER[2], *words), True))
            # Its line to the system log is most of what the call form adds
            # in front of the exec (a socket and a datagram).
            paths.append(("`vantor-node --no-log call Dipol DL1ABC 3.75 2.4`, reading vantor.conf",
                          self.node("--no-log", "call", "Dipol", TRAILER[2], *words), False))
        exec_floor = self.floor("exec_floor", floors.exec_floor_source(alone[0], words + TRAILER))
        spawn_floor = self.floor("spawn_floor", floors.launcher_floor_source(alone[0], words + TRAILER, b""))
        paths.append(("no-libc adapter floor that starts Dipol and waits", [spawn_floor], False))
        paths.append(("no-libc adapter floor that execs Dipol", [exec_floor], False))
        print("\n| node path, then Dipol's report | time | Dipol alone | ratio (quartiles) |")
        print("|---|---|---|---|")
        for label, command, goal in paths:
            self.checked(label, command, expected)
            rows = self.timed([command, alone], memory=False)
            if rows is None:
                continue
            me, other = rows
            print("| %s | %s | %s | %s |" % (label, us(me["time"]), us(other["time"]), ratio(other)))
            if goal:
                self.goal("node path %s" % label.split("`")[1].split()[0], other["ratio"], GOAL_NODE, "x")
        if self.options.node and not self.options.smoke:
            self.node_path_with_a_log_daemon(paths[0][1], alone)

    def node_path_with_a_log_daemon(self, command, alone):
        """The call form once more with a socket listening on /dev/log, as
        on a machine with a log daemon: the timing loop runs in a private
        mount namespace whose /dev holds that socket and /dev/null (root
        only, through unshare); this process reads the datagrams."""
        folder = self.work / "dev"
        folder.mkdir(exist_ok=True)
        (folder / "null").touch()
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        listener.bind(str(folder / "log"))
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        received = []

        def drain():
            while True:
                try:
                    received.append(listener.recv(4096))
                except OSError:
                    return
        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        unshare = shutil.which("unshare")
        prefix = [unshare or "unshare", "--mount", "--propagation", "private", "sh", "-c",
                  'mount --bind /dev/null "$1/null" && mount --rbind "$1" /dev && shift && exec "$@"',
                  "sh", str(folder)]
        try:
            probe = subprocess.run(prefix + ["true"], capture_output=True)
            if unshare is None or probe.returncode != 0:
                print("| the same with a log daemon listening | (no private mount namespace "
                      "here: needs root and unshare) | | |")
                return
            rows = self.timed([command, alone], memory=False, prefix=prefix)
        finally:
            listener.close()
        if rows is None:
            return
        if not received:
            self.fail("no log line reached the listening /dev/log")
        me, other = rows
        print("| the same with a log daemon listening on /dev/log | %s | %s | %s |"
              % (us(me["time"]), us(other["time"]), ratio(other)))
        self.goal("node path vantor-node with a log daemon", other["ratio"], GOAL_NODE, "x")

    def session(self):
        """A LinBPQ session of one command, its lines from a file: the time
        of the whole session against Dipol alone, and the peak memory of
        vantor-node itself (Dipol runs as its child and is not counted)."""
        if not self.options.node:
            return
        lines = self.work / "session.in"
        lines.write_bytes(b"DL1ABC\rDIPOL 3.75 2.4\rB\r")
        alone = [str(self.bin / "Dipol"), "3.75", "2.4"] + TRAILER
        report, _ = self.output_of(alone)
        out = self.work / "session.out"
        with open(lines, "rb") as source, open(out, "wb") as sink:
            code = subprocess.run(self.node("session"), stdin=source, stdout=sink).returncode
        got = out.read_bytes()
        if code != 0 or report not in got or not got.endswith(b"73, bye.\r\n"):
            self.fail("the session did not run Dipol and end with its bye (exit %d)" % code)
            return
        rows = self.timed([["<" + str(lines)] + self.node("session"), alone])
        if rows is None:
            return
        me, other = rows
        print("\n| session, its lines from a file | time | Dipol alone | ratio (quartiles) |"
              " peak memory of vantor-node itself |")
        print("|---|---|---|---|---|")
        print("| `DL1ABC`, `DIPOL 3.75 2.4`, `B` | %s | %s | %s | %s |" % (
            us(me["time"]), us(other["time"]), ratio(other), memory(me)))

    def sizes(self):
        print("\n| file | bytes, stripped |")
        print("|---|---|")
        files = [(name, self.bin / name) for name in ("Dipol", "Kreis", "RUN")]
        if self.options.node:
            files.append(("vantor-node", pathlib.Path(self.options.node)))
        files += list(getattr(self, "floor_sizes", {}).items())
        for name, path in files:
            stripped = self.work / ("stripped-" + path.name)
            subprocess.run(["strip", "-o", str(stripped), str(path)], check=True)
            size = stripped.stat().st_size
            print("| %s | %d |" % (name, size))
            if name in ("Dipol", "Kreis", "RUN"):
                self.goal("%s: size stripped" % name, size / 1024.0, SIZE_LIMIT / 1024, " KiB",
                          hard=self.options.smoke and self.options.libc.startswith("musl"))

    def goal(self, name, value, limit, unit, hard=False):
        met = value <= limit
        shown = ("%.3f" if unit == "x" else "%.0f") % value
        self.goals.append("- %s: %s%s, goal at most %g%s: %s" % (
            name, shown, unit, limit, unit, "met" if met else "NOT met"))
        if hard and not met:
            self.fail("%s: %s%s is above %g%s" % (name, shown, unit, limit, unit))


def us(value):
    return "%.1f us" % value


def ratio(row):
    return "%.3f (%.3f-%.3f)" % (row["ratio"], row["q1"], row["q3"])


def memory(row):
    if row["hwm"] is None:
        return "-"
    if row["hwm"] < 0:
        return "unreadable"
    return "%d KiB (%d + %d)" % (row["hwm"], row["anon"], row["file"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--timing-loop", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--memory-runs", type=int, default=25)
    parser.add_argument("--libc", default="unknown")
    parser.add_argument("--node")
    parser.add_argument("--smoke", action="store_true")
    options = parser.parse_args()
    if os.uname().machine != "x86_64":
        print("bench: the no-libc floors are x86_64 programs; this machine is %s" % os.uname().machine)
        return 77 if options.smoke else 1
    bench = Bench(options)
    print("Programs' C library: %s; %d rounds, memory from %d traced runs each"
          % (options.libc, options.rounds, options.memory_runs))
    bench.programs()
    bench.launcher()
    bench.node_path()
    bench.session()
    bench.sizes()
    print("\nGoals (ratios are medians of the per-round ratios):")
    print("\n".join(bench.goals))
    if bench.failures:
        print("\n%d check(s) failed" % len(bench.failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
