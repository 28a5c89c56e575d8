"""The floors the benchmark measures the programs against, generated per run
from the bytes a program actually wrote.

- The no-libc floor: a static x86_64 program without any C library, its own
  _start, one write(2) of the bytes and exit_group(2). Nothing that writes
  these bytes as a process of its own can be faster or smaller.
- The glibc floor: a static C program linked with glibc that makes the same
  write and returns from main; it pays glibc's static start-up.
- The launcher floor: a no-libc program that starts a child as RUN does
  (vfork, execve with the environment it got, wait4), then writes the
  launcher's own bytes; its glibc twin uses posix_spawn and waitpid.
- The exec floor: a no-libc program that only replaces itself with the
  program (execve), the least any adapter in front of a program can cost.
"""
import pathlib
import subprocess

SYS_WRITE, SYS_VFORK, SYS_EXECVE, SYS_WAIT4, SYS_EXIT_GROUP = 1, 58, 59, 61, 231


def _bytes_directive(data):
    lines = []
    for at in range(0, len(data), 16):
        lines.append("  .byte " + ",".join(str(b) for b in data[at:at + 16]))
    return "\n".join(lines)


def _string(text):
    return '"' + "".join(c if 32 < ord(c) < 127 and c not in '"\\' else "\\%03o" % ord(c)
                         for c in text) + '"'


def _write_then_exit(label, length):
    code = []
    if length:
        code += ["  mov $%d, %%eax" % SYS_WRITE, "  mov $1, %edi",
                 "  lea %s(%%rip), %%rsi" % label, "  mov $%d, %%edx" % length, "  syscall"]
    code += ["  mov $%d, %%eax" % SYS_EXIT_GROUP, "  xor %edi, %edi", "  syscall"]
    return code


def _data(label, data):
    return ["  .section .rodata", "%s:" % label, _bytes_directive(data) if data else ""]


def _argv_table(path, arguments):
    lines = ["  .data", "  .balign 8", "argv_table:"]
    names = ["arg%d" % i for i in range(len(arguments) + 1)]
    lines += ["  .quad %s" % name for name in names] + ["  .quad 0", "  .section .rodata"]
    for name, text in zip(names, [path] + list(arguments)):
        lines.append("%s: .asciz %s" % (name, _string(text)))
    return lines


# The environment pointer from the initial stack: argc, argv[0..argc-1],
# NULL, then envp; kept in a register that syscalls preserve.
_ENVIRONMENT = ["  mov (%rsp), %rax", "  lea 16(%rsp,%rax,8), %r12"]


def write_floor_source(data):
    return "\n".join(["# no-libc floor: one write of %d bytes, exit_group(0)" % len(data),
                      "  .text", "  .globl _start", "_start:"]
                     + _write_then_exit("text", len(data)) + _data("text", data)) + "\n"


def launcher_floor_source(child, arguments, own):
    code = ["# no-libc launcher floor: start the child, wait, write %d bytes" % len(own),
            "  .text", "  .globl _start", "_start:"] + _ENVIRONMENT + [
        "  mov $%d, %%eax" % SYS_VFORK, "  syscall",
        "  test %rax, %rax", "  js failed", "  jnz parent",
        # The child shares the parent's memory until the execve: registers only.
        "  mov $%d, %%eax" % SYS_EXECVE, "  lea arg0(%rip), %rdi",
        "  lea argv_table(%rip), %rsi", "  mov %r12, %rdx", "  syscall",
        "  mov $%d, %%eax" % SYS_EXIT_GROUP, "  mov $127, %edi", "  syscall",
        "parent:", "  mov %rax, %rdi", "  xor %esi, %esi", "  xor %edx, %edx",
        "  xor %r10d, %r10d", "  mov $%d, %%eax" % SYS_WAIT4, "  syscall"]
    code += _write_then_exit("text", len(own))
    code += ["failed:", "  mov $%d, %%eax" % SYS_EXIT_GROUP, "  mov $1, %edi", "  syscall"]
    code += _argv_table(child, arguments) + _data("text", own)
    return "\n".join(code) + "\n"


def exec_floor_source(program, arguments):
    code = ["# no-libc exec floor: replace this process with the program",
            "  .text", "  .globl _start", "_start:"] + _ENVIRONMENT + [
        "  mov $%d, %%eax" % SYS_EXECVE, "  lea arg0(%rip), %rdi",
        "  lea argv_table(%rip), %rsi", "  mov %r12, %rdx", "  syscall",
        "  mov $%d, %%eax" % SYS_EXIT_GROUP, "  mov $127, %edi", "  syscall"]
    return "\n".join(code + _argv_table(program, arguments)) + "\n"


def _c_bytes(data):
    return ",".join(str(b) for b in data) or "0"


def glibc_write_source(data):
    return ("/* glibc floor: one write of the bytes, return from main */\n"
            "#include <unistd.h>\n"
            "static const unsigned char text[] = {%s};\n"
            "int main(void) { return write(1, text, %d) == %d ? 0 : 1; }\n"
            % (_c_bytes(data), len(data), len(data)))


def glibc_launcher_source(child, arguments, own):
    argv = ", ".join(_string(a) for a in [child] + list(arguments))
    return ("/* glibc launcher floor: posix_spawn the child, wait, write the bytes */\n"
            "#include <spawn.h>\n#include <sys/wait.h>\n#include <unistd.h>\n"
            "extern char** environ;\n"
            "static const unsigned char text[] = {%s};\n"
            "int main(void) {\n"
            "  char* argv[] = {%s, 0};\n"
            "  pid_t child;\n"
            "  if (posix_spawn(&child, argv[0], 0, 0, argv, environ) != 0) return 1;\n"
            "  int status;\n"
            "  waitpid(child, &status, 0);\n"
            "  return %d == 0 || write(1, text, %d) == %d ? 0 : 1;\n"
            "}\n" % (_c_bytes(own), argv, len(own), len(own), len(own)))


def build(source, path, glibc=False):
    """Assembles a floor without any C library from its .S source, or
    compiles a glibc floor from its C source (static), into path."""
    path = pathlib.Path(path)
    if glibc:
        source_file = path.with_suffix(".c")
        flags = ["-O2", "-static", "-Wall", "-Wextra", "-Werror"]
    else:
        source_file = path.with_suffix(".S")
        flags = ["-nostdlib", "-static", "-no-pie", "-Wl,--build-id=none"]
    source_file.write_text(source)
    subprocess.run(["gcc", *flags, "-o", str(path), str(source_file)], check=True)
    return path
