"""The program as a user of assistive technology meets it: its windows and
controls found on the accessibility bus by role and accessible name, pressed
and filled through the bus, never by pixel positions.

A Session starts a virtual display (Xvfb), a D-Bus session bus and the
accessibility bus on it, then the built program with a throw-away HOME and
settings folder. Every wait is for a condition, polled, with a finite timeout
that fails the test with what was awaited. Leaving the session (a ``with``
block) ends every process it started, whatever happened.

    with Session(bin_dir) as s:
        app = s.launch(["card.vcf"])
        main = app.window("Quorvane", holding=("push button", "Start Extracting Phone Numbers"))
        main.find("push button", "Start Extracting Phone Numbers").press()
        app.window("Quorvane", holding=("push button", "OK")).find("push button", "OK").press()
        rows = main.find("table", "Phone numbers found").items()

pyatspi is imported only once the session's buses run: the library reads
their addresses from the environment when first loaded. A script calls
skip_unless_available() first, which ends it with status 77 and a message
when a tool is missing, and reports through run().
"""

import ctypes
import importlib.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
PR_SET_CHILD_SUBREAPER = 36
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# Generous for a loaded two-core machine; still finite.
TIMEOUT = float(os.environ.get("QUORVANE_E2E_TIMEOUT", "30"))


class Failed(Exception):
    """A check that did not hold: the test fails with its message."""


def skip_unless_available(*tools):
    """Ends the script with status 77 and a message when a tool is missing."""
    missing = [t for t in ("Xvfb", "dbus-daemon", "setpriv", *tools) if shutil.which(t) is None]
    if not os.access(LAUNCHER, os.X_OK):
        missing.append(LAUNCHER)
    if importlib.util.find_spec("pyatspi") is None:
        missing.append("python3-pyatspi")
    if missing:
        print("SKIPPED: not installed: " + ", ".join(missing) + " (scripts/install-deps.sh installs them)")
        sys.exit(SKIPPED)


def wait_for(condition, what, timeout=TIMEOUT):
    """Polls condition() until it returns something true and returns that;
    fails naming what was awaited after timeout seconds. A condition that
    raises (an object gone from the bus mid-look) counts as not yet."""
    deadline = time.monotonic() + timeout
    pause = 0.02
    last_error = None
    while True:
        try:
            result = condition()
            if result:
                return result
        except Exception as error:  # the bus may answer for a window being torn down
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failed(f"not within {timeout:.0f} s: {what}{detail}")
        time.sleep(pause)
        pause = min(pause * 2, 0.25)


def role(acc):
    return acc.getRoleName()


def children(acc):
    try:
        count = acc.childCount
    except Exception:
        return []
    found = []
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            found.append(child)
    return found


def descendants(acc):
    """Every accessible below acc, depth first. Table cells are left out:
    they are read through the table (Node.cells)."""
    stack = list(reversed(children(acc)))
    while stack:
        node = stack.pop()
        yield node
        if role(node) not in ("table", "tree table", "list", "tree"):
            stack.extend(reversed(children(node)))


CONTROL_ROLES = (
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
    "spin button", "slider", "progress bar", "table", "tree table", "list", "tree",
)


def label_of(acc):
    """The text of the label that labels acc (a buddy), or ''."""
    import pyatspi

    try:
        for relation in acc.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
                return relation.getTarget(0).name
    except Exception:
        pass
    return ""


def showing(acc):
    import pyatspi

    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


class Node:
    """One accessible object with the few things a test does to it."""

    def __init__(self, acc):
        self.acc = acc

    @property
    def name(self):
        return self.acc.name

    @property
    def role(self):
        return role(self.acc)

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"

    def refresh(self):
        self.acc.clearCache()
        return self

    def all(self, role_name=None, name=None):
        """Every control below, of that role, called name: its accessible name
        or the text of the label that labels it (a combo box's name is the
        entry it shows)."""
        self.refresh()
        return [
            Node(a)
            for a in descendants(self.acc)
            if (role_name is None or role(a) == role_name) and (name is None or name in (a.name, label_of(a)))
        ]

    def unnamed_or_alike(self):
        """The shown controls a user of a screen reader could not tell apart:
        those without a name, and those of one role and one name."""
        seen = {}
        faults = []
        stack = list(children(self.refresh().acc))
        while stack:
            acc = stack.pop()
            kind = role(acc)
            if kind in ("combo box", "table", "tree table", "list", "tree"):
                pass  # their entries are the control's own content
            else:
                stack.extend(children(acc))
            if kind not in CONTROL_ROLES or not showing(acc):
                continue
            name = label_of(acc) if kind == "combo box" else acc.name
            if not name:
                faults.append(f"a {kind} without a name")
            elif (kind, name) in seen:
                faults.append(f"two of {kind} {name!r}")
            seen[(kind, name)] = True
        return faults

    def find(self, role_name, name, timeout=TIMEOUT):
        """The one control of that role and accessible name, once it shows."""

        def look():
            found = [n for n in self.all(role_name, name) if showing(n.acc)]
            if len(found) > 1:
                raise Failed(f"{len(found)} controls are a {role_name} named {name!r}")
            return found[0] if found else None

        try:
            return wait_for(look, f"a {role_name} named {name!r} in {self!r}", timeout)
        except Failed:
            raise Failed(f"no {role_name} named {name!r} in {self!r}; it holds:\n{self.dump()}") from None

    def dump(self):
        lines = []

        def walk(acc, depth):
            lines.append("  " * depth + f"{role(acc)} {acc.name!r}")
            if role(acc) not in ("table", "tree table", "list", "tree"):
                for child in children(acc):
                    walk(child, depth + 1)

        walk(self.refresh().acc, 1)
        return "\n".join(lines)

    # ---- acting -------------------------------------------------------------------

    def press(self):
        """Runs the control's own action (press, toggle, click)."""
        action = self.acc.queryAction()
        names = [action.getName(i).lower() for i in range(action.nActions)]
        for wanted in ("press", "toggle", "click"):
            if wanted in names:
                action.doAction(names.index(wanted))
                return
        raise Failed(f"{self!r} has no press action (it has {names})")

    def set_text(self, text):
        self.acc.queryEditableText().setTextContents(text)

    # ---- reading --------------------------------------------------------------------

    def text(self):
        """What a text control holds. A label has no text interface with Qt
        6.4: its text is its name, or, once it has a name of its own, its
        accessible description (where the window puts it)."""
        self.refresh()
        try:
            t = self.acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return self.acc.description or self.acc.name

    def checked(self):
        import pyatspi

        return self.refresh().acc.getState().contains(pyatspi.STATE_CHECKED)

    def enabled(self):
        import pyatspi

        return self.refresh().acc.getState().contains(pyatspi.STATE_ENABLED)

    def column_names(self):
        table = self.refresh().acc.queryTable()
        return [table.getColumnDescription(c) for c in range(table.nColumns)]

    def cells(self, column=None):
        """The table's rows as lists of cell texts, or one column's texts."""
        table = self.refresh().acc.queryTable()
        wanted = range(table.nColumns) if column is None else [column]
        rows = []
        for r in range(table.nRows):
            row = [table.getAccessibleAt(r, c).name for c in wanted]
            rows.append(row if column is None else row[0])
        return rows

    def items(self):
        """The texts of a list's entries (its first column for a report list)."""
        self.refresh()
        try:
            table = self.acc.queryTable()
        except NotImplementedError:
            return [child.name for child in children(self.acc)]
        return [table.getAccessibleAt(r, 0).name for r in range(table.nRows)]


class App(Node):
    """The running program: its process and its application object on the bus."""

    def __init__(self, acc, process):
        super().__init__(acc)
        self.process = process

    def windows(self):
        self.refresh()
        return [Node(w) for w in children(self.acc) if showing(w)]

    def window(self, name, role_name=None, holding=None, timeout=TIMEOUT):
        """A shown top-level window of that title (and role), optionally one
        that holds a control (role, name)."""

        def look():
            self.alive()
            for w in self.windows():
                if w.name != name or (role_name and w.role != role_name):
                    continue
                if holding and not any(showing(n.acc) for n in w.all(*holding)):
                    continue
                return w
            return None

        what = f"a window titled {name!r}" + (f" holding a {holding[0]} named {holding[1]!r}" if holding else "")
        try:
            return wait_for(look, what, timeout)
        except Failed as failure:
            shown = ", ".join(repr(w) for w in self.windows()) or "none"
            raise Failed(f"{failure}; windows shown: {shown}") from None

    def gone(self, window, timeout=TIMEOUT):
        """Waits until a window no longer shows."""

        def closed():
            self.alive()
            return not any(w.acc == window.acc for w in self.windows()) or not showing(window.acc)

        wait_for(closed, f"{window!r} closed", timeout)

    def key(self, window, keysym):
        """Types one key (an X keysym: 0xff1b is Escape) into window, once it
        is the active window (the virtual display has no window manager to
        give a window the keyboard back after a dialog closed)."""
        import pyatspi

        wait_for(lambda: window.refresh().acc.getState().contains(pyatspi.STATE_ACTIVE), f"{window!r} active")
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)

    def alive(self):
        if self.process.poll() is not None:
            raise Failed(f"the program ended with status {self.process.returncode}")
        return True


class Session:
    def __init__(self, bin_dir, size="1024x768x24"):
        self.bin_dir = os.path.abspath(bin_dir)
        self.size = size
        self.processes = []
        self.group = None
        self.scratch = None

    # ---- the display and the buses ----------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _spawn(self, argv, env=None, **kwargs):
        # Everything runs in one process group of its own, so that leaving ends
        # what the buses started on their own (the registry, the second bus) too;
        # and ends with this script even if it is killed (a test's timeout).
        process = subprocess.Popen(
            ["setpriv", "--pdeathsig", "KILL", "--", *argv],
            env=env or self.env,
            process_group=0 if self.group is None else self.group,
            **kwargs,
        )
        if self.group is None:
            self.group = process.pid
        self.processes.append(process)
        return process

    def _start(self):
        # What the buses start and leave behind is this process's to reap.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.scratch = tempfile.mkdtemp(prefix="quorvane-e2e-")
        self.home = os.path.join(self.scratch, "home")
        self.config = os.path.join(self.scratch, "config")
        os.makedirs(self.home)
        os.makedirs(self.config)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "AT_SPI", "XDG_", "QT_"))}
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=self.scratch, NO_AT_BRIDGE="0")
        env.pop("DISPLAY", None)
        self.env = env

        # Xvfb picks a free display and writes its number once it takes clients.
        # Without -noreset it starts afresh whenever its last client leaves (the
        # bus launcher, a program just ended) and refuses clients meanwhile.
        read_end, write_end = os.pipe()
        self._spawn(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        number = self._read_line(read_end, "the virtual display's number")
        env["DISPLAY"] = ":" + number

        read_end, write_end = os.pipe()
        self._spawn(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_end}"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(read_end, "the session bus's address")

        # The session bus starts the accessibility bus (at-spi-bus-launcher, in
        # this process group) when the library or the program first asks for it.
        # The library reads the buses from the environment when first loaded.
        os.environ.update(DISPLAY=env["DISPLAY"], DBUS_SESSION_BUS_ADDRESS=env["DBUS_SESSION_BUS_ADDRESS"])
        import pyatspi

        pyatspi.setTimeout(int(TIMEOUT * 1000), int(TIMEOUT * 1000))
        self.desktop = wait_for(lambda: pyatspi.Registry.getDesktop(0), "the accessibility registry")

    def _read_line(self, fd, what):
        with os.fdopen(fd, "rb") as pipe:
            deadline = time.monotonic() + TIMEOUT
            data = b""
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([pipe], [], [], left)[0]:
                    raise Failed(f"not within {TIMEOUT:.0f} s: {what}")
                chunk = os.read(pipe.fileno(), 256)
                if not chunk:
                    raise Failed(f"no {what}: the process ended")
                data += chunk
        return data.decode().strip()

    def __exit__(self, *exc):
        # The group holds what the buses started too (the accessibility bus and
        # its registry); what does not end on a request within 10 s is killed.
        self._signal_group(signal.SIGTERM)
        deadline = time.monotonic() + 10
        for process in self.processes:
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                pass
        self._signal_group(signal.SIGKILL)
        for process in self.processes:
            process.wait()
        # The bus's own children, orphaned when their parent ended, came to us.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    time.sleep(0.02)
            except ChildProcessError:
                break
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
        return False

    def _signal_group(self, number):
        if self.group is not None:
            try:
                os.killpg(self.group, number)
            except ProcessLookupError:
                pass

    # ---- the program -----------------------------------------------------------------

    def settings(self, text):
        """Writes the program's settings file before it starts."""
        folder = os.path.join(self.config, "Marlowen")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Marlowen.ini"), "w", encoding="utf-8") as f:
            f.write(text)

    def launch(self, args=(), program="quorvane"):
        """Starts the program and returns it once it is on the bus with a window."""
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        log = open(os.path.join(self.home, program + ".log"), "wb")
        process = self._spawn([os.path.join(self.bin_dir, program), *args], env=env, stdout=log, stderr=log)

        def on_bus():
            if process.poll() is not None:
                log.flush()
                display = self.processes[0].poll()
                display = "running" if display is None else f"ended with status {display}"
                with open(log.name, errors="replace") as f:
                    raise Failed(
                        f"the program ended at start (status {process.returncode}; the display"
                        f" {self.env['DISPLAY']} {display}): {f.read()}"
                    )
            for acc in children(self.desktop):
                if acc is not None and acc.get_process_id() == process.pid and children(acc):
                    return acc
            return None

        return App(wait_for(on_bus, "the program's windows on the accessibility bus"), process)

    def stop(self, app):
        app.process.terminate()
        try:
            app.process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            app.process.kill()
            app.process.wait()

    def companion(self, *args):
        """The companion's standard output for these arguments."""
        done = subprocess.run(
            [os.path.join(self.bin_dir, "quorvane-cli"), *args], env=self.env, capture_output=True, timeout=120
        )
        if done.returncode != 0:
            raise Failed(f"the companion failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout

    def clipboard(self):
        """The clipboard as the program serves it, or None."""
        try:
            done = subprocess.run(
                ["xclip", "-o", "-selection", "clipboard"], env=self.env, capture_output=True, timeout=10
            )
        except subprocess.TimeoutExpired:
            return None
        return done.stdout.decode("utf-8", errors="replace").replace("\r", "") if done.returncode == 0 else None


# The Format window's table columns, in their first order.
FORMAT_COLUMNS = ["Name", "Number", "Kind", "Type", "Label", "As Written", "Extension", "Valid", "File", "Card", "New",
                  "Status", "Country"]


def open_format_window(session, listed):
    """The program launched with files in its input list and its Format window
    opened from the main window, every control of it told apart by its name:
    (app, main window, Format window)."""
    app = session.launch(listed)
    main = app.window("Quorvane", holding=("push button", "Start Extracting Phone Numbers"))
    main.find("push button", "Format Phone Number Results").press()
    window = app.window("Format Phone Numbers")
    faults = window.unnamed_or_alike()
    if faults:
        raise Failed("Format window: " + "; ".join(faults) + "\n" + window.dump())
    return app, main, window


def same_rows(expected, got, what):
    """Fails unless the rows are the companion's, in its order."""
    if got != expected:
        raise Failed(f"{what}: the rows differ from the companion's:\n  expected {expected}\n  got      {got}")


def run(test):
    """Runs test(), prints PASSED or FAILED with the reason; exits 0 or 1."""
    # A stop request (ctest's timeout) unwinds the session, which ends its processes.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAILED: stopped from outside"))
    try:
        message = test()
    except Failed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
    print("PASSED" + (f": {message}" if message else ""))
    sys.exit(0)
