#!/usr/bin/env python3
"""The companion as a shell runs it: outputs named by open descriptors, an
output that is also an input, standard output that cannot be written, a list
of paths that cannot be read, and the progress line on a terminal (through a
pseudo-terminal that is the run's controlling terminal).

Usage: companion_streams.py QUORVANE_CLI
"""

import os
import pty
import fcntl
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

CLI = os.path.abspath(sys.argv[1])
CARD = "BEGIN:VCARD\r\nTEL:4155550199\r\nEND:VCARD\r\n"
ROW = "4155550199\n"
failures = []


def check(name, got, expected):
    if got != expected:
        failures.append(f"{name}: expected {expected!r}, got {got!r}")


def sh(script, cwd):
    """Runs a bash script with $CLI set; returns (status, stdout, stderr)."""
    run = subprocess.run(["bash", "-c", script], cwd=cwd, capture_output=True, text=True,
                         env=dict(os.environ, CLI=CLI), timeout=120)
    return run.returncode, run.stdout, run.stderr


def read(path):
    with open(path, newline="") as f:
        return f.read()


def descriptors(tmp):
    # Each script writes "old\n" first; the rows must join it, not replace it.
    cases = [
        ("fd 1 appended", 'echo old >log; "$CLI" --output /dev/fd/1 a.vcf >>log', "log", "old\n" + ROW),
        ("proc self fd 1", 'echo old >log; "$CLI" --output /proc/self/fd/1 a.vcf >>log', "log", "old\n" + ROW),
        ("fd 3", 'echo old >log; "$CLI" --output /dev/fd/3 a.vcf 3>>log', "log", "old\n" + ROW),
        ("link to fd 1", 'echo old >log; ln -sf /dev/fd/1 out; "$CLI" --output out a.vcf >>log', "log", "old\n" + ROW),
        ("process substitution", '"$CLI" --output >(cat >log) a.vcf; wait $!', "log", ROW),
    ]
    for name, script, target, expected in cases:
        status, _, err = sh(script, tmp)
        check(name + " status", (status, err), (0, ""))
        for _ in range(50):  # the substituted process may still be writing
            if read(os.path.join(tmp, target)) == expected:
                break
            time.sleep(0.1)
        check(name, read(os.path.join(tmp, target)), expected)
        check(name + " leaves no file", sorted(n for n in os.listdir(tmp) if n.startswith(".")), [])
    status, _, err = sh('"$CLI" --output /dev/fd/9 a.vcf', tmp)
    check("closed descriptor", (status, err), (1, "quorvane-cli: /dev/fd/9: Bad file descriptor\n"))
    status, _, err = sh('"$CLI" --output /dev/fd/0 a.vcf <a.vcf', tmp)
    check("read-only descriptor", status, 2)  # it is the input, too


def output_is_input(tmp):
    os.makedirs(os.path.join(tmp, "tree/sub"), exist_ok=True)
    with open(os.path.join(tmp, "tree/sub/c.vcf"), "w") as f:
        f.write(CARD)
    cases = [
        ("same name", '"$CLI" --contacts --output a.vcf a.vcf', "a.vcf"),
        ("through a link", 'ln -sf a.vcf link.vcf; "$CLI" --output link.vcf a.vcf', "a.vcf"),
        ("hard link", 'ln -f a.vcf hard.vcf; "$CLI" --output hard.vcf a.vcf', "a.vcf"),
        ("found in a folder", '"$CLI" --output tree/sub/c.vcf a.vcf tree', "tree/sub/c.vcf"),
        ("standard output appended", '"$CLI" a.vcf >>a.vcf', "a.vcf"),
    ]
    for name, script, victim in cases:
        status, out, err = sh(script, tmp)
        check(name + " status", status, 2)
        check(name + " message", err.endswith(": is also the output; nothing was written\n"), True)
        check(name + " input kept", read(os.path.join(tmp, victim)), CARD)


def unwritable_output(tmp):
    full = "quorvane-cli: standard output: No space left on device\n"
    cases = [
        ("rows to /dev/full", '"$CLI" a.vcf >/dev/full', 1, full),
        ("--output - to /dev/full", '"$CLI" --output - a.vcf >/dev/full', 1, full),
        ("--help to /dev/full", '"$CLI" --help >/dev/full', 1, full),
        ("--version to /dev/full", '"$CLI" --version >/dev/full', 1, full),
        ("--version closed", '"$CLI" --version >&-', 1, "quorvane-cli: standard output: Bad file descriptor\n"),
        ("rows closed", '"$CLI" a.vcf >&-', 1, "quorvane-cli: standard output: Bad file descriptor\n"),
    ]
    for name, script, expected_status, expected_err in cases:
        status, _, err = sh(script, tmp)
        check(name, (status, err), (expected_status, expected_err))


def unreadable_list(tmp):
    closed = "quorvane-cli: standard input: Bad file descriptor\n"
    cases = [
        ("closed standard input", '"$CLI" --files-from - <&-', (2, "", closed)),
        ("folder on standard input", '"$CLI" --files-from - <.', (2, "", "quorvane-cli: standard input: Is a directory\n")),
        ("closed standard input beside a file", '"$CLI" --files-from - a.vcf <&-', (1, ROW, closed)),
    ]
    for name, script, expected in cases:
        check(name, sh(script, tmp), expected)


def progress(tmp):
    """A file that reads for far longer than the test waits (sparse, so it
    takes no disk): the run is watched for a few seconds, then ended."""
    big = os.path.join(tmp, "big.vcf")
    with open(big, "wb") as f:
        f.truncate(1 << 40)

    def watch(stdout_on_terminal, seconds, command=(CLI, big)):
        leader, follower = pty.openpty()
        out = follower if stdout_on_terminal else subprocess.DEVNULL

        def take_terminal():  # as a login shell's job: /dev/tty is this terminal
            os.setsid()
            fcntl.ioctl(2, termios.TIOCSCTTY, 0)

        proc = subprocess.Popen(list(command), stdout=out, stderr=follower, stdin=subprocess.DEVNULL,
                                preexec_fn=take_terminal, env=dict(os.environ, CLI=CLI, BIG=big))
        os.close(follower)
        seen = b""
        deadline = time.monotonic() + seconds
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([leader], [], [], 0.1)
                if ready:
                    try:
                        seen += os.read(leader, 4096)
                    except OSError:
                        break
                if not stdout_on_terminal and b" MB/s" in seen.split(b"\r")[-1] and b" 0.0 MB/s" not in seen.split(b"\r")[-1]:
                    break
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait()
            os.close(leader)
        return seen.decode(errors="replace")

    shown = watch(False, 30)
    lines = [line for line in shown.split("\r") if "MB/s" in line]
    check("progress shown on a terminal", bool(lines), True)
    if lines:
        # Counted as the first file is read, not when it ends.
        check("progress counts bytes as they are read", " 0.0 MB/s" in lines[-1], False)
    check("no progress on the terminal the rows go to", watch(True, 3), "")
    # The same terminal under the name that stands for the controlling one.
    check("no progress with --output /dev/tty", watch(False, 3, (CLI, "--output", "/dev/tty", big)), "")
    check("no progress with rows to /dev/tty", watch(False, 3, ("bash", "-c", 'exec "$CLI" "$BIG" >/dev/tty')), "")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for part in (descriptors, output_is_input, unwritable_output, unreadable_list, progress):
            with open(os.path.join(tmp, "a.vcf"), "w", newline="") as f:
                f.write(CARD)
            part(tmp)
    for failure in failures:
        print(failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
