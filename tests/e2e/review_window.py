"""The Format window fixes the cards, driven through the accessibility bus:
two files in the main window's list, the Format window opened, a country
chosen for the card it cannot settle, "Write Fixed Cards..." into a folder
through the real dialogs, and every written file equal byte for byte to
`quorvane-cli --rewrite --output-dir` with the same choice (given with
--regions-from); then "Replace the originals": the originals kept as .orig,
the files changed as the companion changes them, and a second writing
changes nothing.

    review_window.py BIN_DIR     (BIN_DIR holds quorvane and quorvane-cli)
"""

import filecmp
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
from a11y import Failed, Session, wait_for  # noqa: E402

HEADER = a11y.FORMAT_COLUMNS

# Dora's address says Germany, her other number the United States, and her
# national number is valid in both: only a person can settle it.
DORA = (
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora\r\nADR:;;Hauptstr. 2;Berlin;;10115;Deutschland\r\n"
    "TEL:+1 202 555 0143\r\nTEL;TYPE=CELL:(202) 555-0188\r\nEND:VCARD\r\n"
)
ANNA = (
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Anna\r\n"
    "ADR;HOME:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\nitem1.TEL:030 1234567\r\n"
    "item1.X-ABLabel:Office\r\nTEL;CELL:+49 151 23456789\r\nEND:VCARD\r\n"
)


def write_dialog(app, window, folder=None):
    """Write Fixed Cards... through its dialog: into folder, or over the originals."""
    window.find("push button", "Write Fixed Cards").press()
    dialog = app.window("Write Fixed Cards")
    if folder is None:
        dialog.find("radio button", "Replace the originals, keeping each as FILE.orig").press()
    else:
        dialog.find("radio button", "Into a folder").press()
        dialog.find("text", "Folder to write into").set_text(folder)
    dialog.find("push button", "Write").press()
    app.gone(dialog)


def status_says(window, text):
    label = window.find("label", "Rows shown, cards and files read, files not read")
    try:
        return wait_for(lambda: text in label.text(), f"the status line saying {text!r}")
    except Failed as failure:
        raise Failed(f"{failure}; it says {label.text()!r}") from None


def test(bin_dir):
    with Session(bin_dir) as s:
        s.settings("[FormatWindow]\nRegion=US\n")
        book = os.path.join(s.home, "book")
        os.makedirs(book)
        dora = os.path.join(book, "dora.vcf")
        anna = os.path.join(book, "anna.vcf")
        for path, text in ((dora, DORA), (anna, ANNA)):
            with open(path, "wb") as f:
                f.write(text.encode())
        listed = [dora, anna]

        app, _, window = a11y.open_format_window(s, listed)
        table = window.find("table", "Telephone entries")
        if table.column_names() != HEADER:
            raise Failed(f"Format window: the columns are {table.column_names()}")
        status = HEADER.index("Status")
        wait_for(lambda: table.cells(status) == ["international", "ambiguous", "changed", "international"],
                 "each row's status")

        # Dora's national number: its row selected, the country chosen.
        table.acc.queryTable().addRowSelection(1)
        window.find("push button", "Country for these cards").press()
        ask = app.window("Country for These Cards")
        country = ask.find("combo box", "Country of the cards of the 1 row selected:")
        names = [child.name for child in a11y.children(country.acc.getChildAtIndex(0))]
        if "United States (US)" not in names:
            raise Failed(f"the country list does not offer the United States: {names[:5]}...")
        # The entry's own action chooses it, as a click in the open list does.
        a11y.Node(country.acc.getChildAtIndex(0).getChildAtIndex(names.index("United States (US)"))).press()
        wait_for(lambda: country.refresh().name == "United States (US)", "the United States chosen")
        ask.find("push button", "OK").press()
        app.gone(ask)
        wait_for(lambda: table.cells(status)[1] == "changed", "Dora's number decided by the country chosen")
        if table.cells(HEADER.index("Country"))[1] != "US (chosen)":
            raise Failed(f"Country column: {table.cells(HEADER.index('Country'))}")

        # Into a folder: the companion's bytes with the same choice.
        fixed = os.path.join(s.home, "fixed")
        write_dialog(app, window, fixed)
        status_says(window, "Fixed cards: 2 files written, 2 numbers changed, 0 left as written")
        regions = os.path.join(s.home, "regions.csv")
        with open(regions, "w") as f:
            f.write(f"file,card,region\r\n{dora},1,US\r\n")
        companion = os.path.join(s.home, "companion")
        s.companion("--rewrite", "--region", "US", "--quiet", "--regions-from", regions, "--output-dir", companion,
                    *listed)
        for name in ("dora.vcf", "anna.vcf"):
            if not filecmp.cmp(os.path.join(fixed, name), os.path.join(companion, name), shallow=False):
                raise Failed(f"{name}: the window wrote other bytes than the companion")

        # Over the originals, each kept as .orig; a second writing changes nothing.
        originals = {path: open(path, "rb").read() for path in listed}
        write_dialog(app, window)
        question = app.window("Quorvane", holding=("push button", "Yes"))
        if "Replace 2 files" not in " ".join(n.name for n in question.all("label")):
            raise Failed("the confirmation does not name the 2 files that change:\n" + question.dump())
        question.find("push button", "Yes").press()
        app.gone(question)
        status_says(window, "Fixed cards: 2 files written")
        for path in listed:
            if open(path + ".orig", "rb").read() != originals[path]:
                raise Failed(f"{path}.orig is not the original")
            if not filecmp.cmp(path, os.path.join(companion, os.path.basename(path)), shallow=False):
                raise Failed(f"{path}: replaced with other bytes than the companion's")
        replaced = {path: open(path, "rb").read() for path in listed}
        window.find("push button", "Read Again").press()
        wait_for(lambda: table.cells(status) == ["international"] * 4, "every number international once written")
        write_dialog(app, window, os.path.join(s.home, "again"))
        status_says(window, "Fixed cards: 2 files written, 0 numbers changed")
        if {path: open(path, "rb").read() for path in listed} != replaced:
            raise Failed("a second writing changed the files")
        s.stop(app)
    return "a country chosen, the fixed cards written into a folder and over the originals as the companion writes them"


if __name__ == "__main__":
    a11y.run(lambda: test(os.path.abspath(sys.argv[1])))
