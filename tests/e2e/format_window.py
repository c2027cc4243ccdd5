"""The Format window as a user meets it, driven through the accessibility bus:
opened from the main window with four files listed and the region US in its
own section of the settings file (each card's country not used), "Valid
numbers only" ticked, then its table, its copy and its CSV save (through the
real Save As dialog) each compared with
the companion's rows; Close closes it and leaves the program running; opened
again it shows the same rows, and Escape closes it. Every control of the
window has a name that tells it from the others.

    format_window.py BIN_DIR     (BIN_DIR holds quorvane, quorvane-cli and Samples)
"""

import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
from a11y import Failed, Session, same_rows, wait_for  # noqa: E402

ESCAPE = 0xFF1B
HEADER = a11y.FORMAT_COLUMNS


def test(bin_dir):
    samples = os.path.join(bin_dir, "Samples")
    with Session(bin_dir) as s:
        # Numbers read in the region alone, as the companion's contacts mode reads them.
        s.settings("[FormatWindow]\nRegion=US\nPerCard=0\n")
        # A file outside the samples folder, with a blank in its folder's name.
        cards = os.path.join(s.home, "open with")
        os.makedirs(cards)
        last = shutil.copy(os.path.join(samples, "family-v21-westbrook.vcf"), os.path.join(cards, "last.vcf"))
        listed = [
            os.path.join(samples, "Okafor and Lindqvist (2.1).vcf"),
            last,
            os.path.join(samples, "Juergen Mueller (3.0, UTF-8 with mark).vcf"),
            os.path.join(samples, "Tomasz Wisniewski (4.0, UTF-16).vcf"),
        ]
        expected = s.companion(
            "--contacts", "--region", "US", "--valid-only", "--number-format", "international", *listed
        ).decode().splitlines()
        if not expected:
            raise Failed("the companion found no valid number in the listed files")

        app, main, window = a11y.open_format_window(s, listed)

        region = window.find("combo box", "Region:")
        if "(US)" not in region.name:
            raise Failed(f"Format window: the region from the settings file is not shown: {region.name!r}")
        valid = window.find("check box", "Valid numbers only")
        valid.press()
        wait_for(valid.checked, '"Valid numbers only" ticked')

        # The Number column: the companion's numbers in the international form,
        # in the same order, once the reading and the filter are done.
        table = window.find("table", "Telephone entries")
        if table.column_names() != HEADER:
            raise Failed(f"Format window: the columns are {table.column_names()}")
        try:
            wait_for(lambda: table.cells(HEADER.index("Number")) == expected, "the companion's rows in the table")
        except Failed:
            same_rows(expected, table.cells(HEADER.index("Number")), "Format window table")

        # Copy: a header line, then the same numbers (a leading ' keeps a
        # spreadsheet from reading them as formulas).
        window.find("push button", "Copy rows").press()
        copied = wait_for(lambda: s.clipboard(), "the copied rows on the clipboard").splitlines()
        if copied[0].split("\t") != HEADER:
            raise Failed(f"Format window: the copied table has no header line: {copied[0]!r}")
        same_rows(expected, [line.split("\t")[1].lstrip("'") for line in copied[1:]], "Format window copy")

        # Save As through the real dialog: the CSV equal, byte for byte, to the companion's.
        saved = os.path.join(s.home, "format window.csv")
        window.find("push button", "Save As").press()
        dialog = app.window("Save As")
        dialog.find("text", "File name:").set_text(saved)
        dialog.find("push button", "Save").press()
        app.gone(dialog)
        csv = s.companion("--contacts", "--region", "US", "--valid-only", "--format", "csv", *listed)

        def saved_whole():
            with open(saved, "rb") as f:
                return f.read() == csv

        try:
            wait_for(saved_whole, "the saved CSV equal to the companion's")
        except Failed:
            raise Failed(f"Format window: the saved CSV differs from the companion's:\n{open(saved, 'rb').read()[:300]!r}")

        window.find("push button", "Close").press()
        app.gone(window)
        app.alive()

        # Opened again, it shows the same rows; Escape closes it.
        main.find("push button", "Format Phone Number Results").press()
        window = app.window("Format Phone Numbers")
        table = window.find("table", "Telephone entries")
        wait_for(lambda: table.cells(HEADER.index("Number")) == expected, "the same rows after opening again")
        app.key(window, ESCAPE)
        app.gone(window)
        app.alive()
        s.stop(app)
    return f"the Format window showed, copied and saved {len(expected)} rows as the companion writes them"



if __name__ == "__main__":
    a11y.skip_unless_available("xclip")
    a11y.run(lambda: test(os.path.abspath(sys.argv[1])))
