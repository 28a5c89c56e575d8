#!/usr/bin/env python3
"""Runs a command where the kernel starts a Raspberry Pi's programs through
qemu-user, as the Pi starts them itself: in a private user and mount
namespace, binfmt_misc is mounted and Debian's entry for the target's qemu
(qemu-user-static's /usr/lib/binfmt.d/QEMU.conf) is registered there, for
that namespace alone, with the F flag, so that qemu is opened once at
registration and serves every mount namespace and chroot below. Nothing on
the machine changes.

  binfmt_namespace.py --qemu qemu-arm [--cpu arm1176] [--check] -- COMMAND...

--cpu sets QEMU_CPU, the processor every program started through qemu
emulates. --check only tells (exit 0, or 77 with the reason) whether it can
be done here. Where the kernel cannot (binfmt_misc per user namespace came
with Linux 6.7; user namespaces may be switched off), the reason is printed
and COMMAND runs as it is, without the registration: the tests then skip
what starts another program, and say so.

The namespace maps every user and group to itself when started by root (the
tests run programs as nobody), and the caller to root otherwise, as
`unshare --user --map-root-user --mount` does.
"""

import argparse
import ctypes
import os
import sys

SKIP = 77
CLONE_NEWNS = 0x00020000
CLONE_NEWUSER = 0x10000000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18
BINFMT = "/proc/sys/fs/binfmt_misc"
DEBIAN_ENTRIES = "/usr/lib/binfmt.d"

_libc = ctypes.CDLL(None, use_errno=True)


def _check(result, what):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, "%s: %s" % (what, os.strerror(error)))


def debian_entry(qemu):
    """Debian's registration line for qemu, with the F flag."""
    path = os.path.join(DEBIAN_ENTRIES, qemu + ".conf")
    try:
        with open(path) as handle:
            line = handle.read().strip()
    except OSError as error:
        raise OSError(error.errno, "%s: %s (Debian package qemu-user-static)"
                      % (path, error.strerror)) from None
    fields = line.split(":")
    if len(fields) != 8:
        raise OSError(0, "%s: not one binfmt_misc line" % path)
    if "F" not in fields[7]:
        fields[7] += "F"
    interpreter = fields[6]
    if not os.access(interpreter, os.X_OK):
        raise OSError(0, "%s names %s, which is not there" % (path, interpreter))
    return ":".join(fields)


def enter_namespace():
    """Moves this process into a new user and mount namespace; its parent
    writes the identity maps (as root) or maps the caller to root."""
    uid, gid = os.getuid(), os.getgid()
    ready_read, ready_write = os.pipe()
    mapped_read, mapped_write = os.pipe()
    child = os.fork()
    if child == 0:
        # The child waits until the parent has left for the namespace, then
        # writes the parent's maps from outside, as newuidmap would.
        os.close(ready_write)
        os.close(mapped_read)
        if os.read(ready_read, 1) != b"u":
            os._exit(1)
        parent = os.getppid()
        try:
            if uid == 0:
                maps = [("uid_map", "0 0 4294967295\n"), ("gid_map", "0 0 4294967295\n")]
            else:
                maps = [("setgroups", "deny\n"), ("uid_map", "0 %d 1\n" % uid),
                        ("gid_map", "0 %d 1\n" % gid)]
            for name, text in maps:
                with open("/proc/%d/%s" % (parent, name), "w") as handle:
                    handle.write(text)
        except OSError as error:
            os.write(mapped_write, ("no map: %s" % error).encode())
            os._exit(1)
        os.write(mapped_write, b"m")
        os._exit(0)
    os.close(ready_read)
    os.close(mapped_write)
    try:
        _check(_libc.unshare(CLONE_NEWUSER | CLONE_NEWNS),
               "unshare(CLONE_NEWUSER | CLONE_NEWNS)")
    except OSError:
        os.close(ready_write)
        os.waitpid(child, 0)
        raise
    os.write(ready_write, b"u")
    answer = os.read(mapped_read, 200)
    os.waitpid(child, 0)
    if answer != b"m":
        raise OSError(0, answer.decode() or "the user map was not written")
    # Mounts made here stay here.
    _check(_libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None), "mount --make-rprivate /")


def register(qemu):
    line = debian_entry(qemu)
    _check(_libc.mount(b"binfmt_misc", BINFMT.encode(), b"binfmt_misc", 0, None),
           "mount -t binfmt_misc in a user namespace (Linux 6.7 or later)")
    with open(os.path.join(BINFMT, "register"), "w") as handle:
        handle.write(line)


def tried(qemu):
    """Why the namespace or the registration cannot be had here; empty when
    they can. Tried in a child process, which ends with the namespace."""
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read_end)
        try:
            enter_namespace()
            register(qemu)
        except OSError as error:
            os.write(write_end, str(error).encode() or b"failed")
        os._exit(0)
    os.close(write_end)
    answer = b""
    while True:
        piece = os.read(read_end, 1000)
        if not piece:
            break
        answer += piece
    os.close(read_end)
    os.waitpid(child, 0)
    return answer.decode(errors="replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--qemu", required=True, help="qemu-aarch64 or qemu-arm")
    parser.add_argument("--cpu", help="the processor to emulate (QEMU_CPU)")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command and not args.check:
        parser.error("no command")

    if args.cpu:
        os.environ["QEMU_CPU"] = args.cpu
    # Tried first in a child: a namespace once entered cannot be left, and a
    # command without the registration must run outside one.
    problem = tried(args.qemu)
    if problem:
        reason = "binfmt_misc for %s in a private user namespace: %s" % (args.qemu, problem)
        if args.check:
            print(reason)
            return SKIP
        print("%s; the tests that start another program are skipped" % reason, flush=True)
    else:
        if args.check:
            print("binfmt_misc for %s in a private user namespace: registered" % args.qemu)
            return 0
        enter_namespace()
        register(args.qemu)
    os.execvp(command[0], command)


if __name__ == "__main__":
    sys.exit(main())
