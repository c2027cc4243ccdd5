"""The main window as a user meets it, driven through the accessibility bus:
loads the sample files, extracts, copies the results to the clipboard and
compares them with the companion's rows; then starts again with files, a
folder and a dangling link on its command line, as a file manager's "Open
With" does, and extracts those. Every control has a name that tells it from
the others.

    main_window.py BIN_DIR     (BIN_DIR holds quorvane, quorvane-cli and Samples)
"""

import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
from a11y import Failed, Session, same_rows, wait_for  # noqa: E402

START = ("push button", "Start Extracting Phone Numbers")


def answer(app, button):
    """Presses a button of the program's message box and waits until it closes."""
    box = app.window("Quorvane", holding=("push button", button))
    box.find("push button", button).press()
    app.gone(box)


def no_error_report(app):
    if any(w.name == "Application Error" for w in app.windows()):
        raise Failed("an error report: " + app.window("Application Error").dump())


def extract_and_copy(s, app):
    """Extracts, copies the results and returns the clipboard's lines."""
    main = app.window("Quorvane", holding=START)
    main.find(*START).press()
    try:
        answer(app, "OK")  # "Done."
    except Failed:
        no_error_report(app)
        raise
    found = main.find("table", "Phone numbers found").items()
    main.find("push button", "Copy Results To Clipboard").press()
    answer(app, "OK")
    copied = wait_for(lambda: s.clipboard(), "the results on the clipboard").splitlines()
    app.alive()
    if len(found) != len(copied):
        raise Failed(f"{len(found)} rows in the results list, {len(copied)} on the clipboard")
    return copied



def test(bin_dir):
    samples = os.path.join(bin_dir, "Samples")
    with Session(bin_dir) as s:
        # An ordinary start: the samples.
        app = s.launch()
        main = app.window("Quorvane", holding=START)
        faults = main.unnamed_or_alike()
        if faults:
            raise Failed("main window: " + "; ".join(faults) + "\n" + main.dump())
        no_error_report(app)
        main.find("push button", "Load Sample/Example Files").press()
        answer(app, "No")  # not to open the samples folder
        copied = extract_and_copy(s, app)
        # The first-start lengths are 10 and 11; the samples are read in the
        # order of their folder, as the companion walks it.
        same_rows(s.companion("--lengths", "10,11", samples).decode().splitlines(), copied, "samples")
        if not copied:
            raise Failed("no rows from the samples")
        s.stop(app)

        # Open With: a file, a folder (walked, every file taken, as a drop takes
        # it), a link to a file since deleted (left out like a missing path),
        # another file; names with blanks.
        cards = os.path.join(s.home, "open with")
        os.makedirs(os.path.join(cards, "folder", "sub"))
        first = shutil.copy(os.path.join(samples, "family-v30-okafor.vcf"), os.path.join(cards, "first card.vcf"))
        shutil.copy(os.path.join(samples, "family-v40-lindqvist.vcf"), os.path.join(cards, "folder"))
        with open(os.path.join(cards, "folder", "sub", "notes.txt"), "w") as f:
            f.write("TEL:555-201-4477\nTEL:(555) 777-1212 x\n")
        last = shutil.copy(os.path.join(samples, "family-v21-westbrook.vcf"), os.path.join(cards, "last.vcf"))
        dangling = os.path.join(cards, "dangling.vcf")
        os.symlink(os.path.join(cards, "deleted.vcf"), dangling)
        folder = os.path.join(cards, "folder")
        app = s.launch([first, dangling, folder, last])
        opened = extract_and_copy(s, app)
        expected = s.companion("--all-files", "--lengths", "10,11", first, folder, last).decode().splitlines()
        same_rows(expected, opened, "Open With")
        if not any("5552014477" in line for line in opened):
            raise Failed("Open With: the folder's non-vCard file was not read")
        no_error_report(app)
        s.stop(app)
    return f"{len(copied)} sample rows and {len(opened)} opened rows reached the clipboard"


if __name__ == "__main__":
    a11y.skip_unless_available("xclip")
    a11y.run(lambda: test(os.path.abspath(sys.argv[1])))
