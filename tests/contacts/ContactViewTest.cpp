/*
 * Tests buildView, which turns a ContactStore, the list of file names, a ViewFilter and a ViewSort
 * into the row indices to show, and narrowView, which filters an existing view further when
 * RowMatcher::narrows allows it. Searches are checked against names, labels and numbers in several
 * forms with case folding, and sorts are checked to be stable. A stop flag must end the work with
 * an empty result. ContactStore itself is tested for keeping rows intact across copying between
 * stores, oversized texts, absorbing another store, and the stored change and validity values.
 */
#include "contacts/ContactView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv::contacts {
namespace {

// A small table: reading order is the row number in the comments.
ContactStore sampleStore()
{
    // The file field indexes the files vector passed to buildView, so file 0 is "b.vcf" and file 1
    // is "a.vcf" in the tests that use that list.
    struct Row {
        std::uint32_t file;
        std::uint64_t card;
        const char* name;
        const char* label;
        const char* number;
        const char* e164;
        const char* valid;
        NumberKind kind;
    } const rows[] = {
        { 0, 10, "Zoe", "Work", "030 1234567", "+49301234567", "yes", NumberKind::FixedLine }, // 0
        { 0, 2, "adam", "", "0151 23456789", "+4915123456789", "yes", NumberKind::Mobile }, // 1
        { 1, 1, "Bea", "Home", "12", "", "", NumberKind::Unknown }, // 2
        { 1, 1, "Bea", "Mobile", "+49 151 23456789", "+4915123456789", "yes", NumberKind::Mobile }, // 3
        { 1, 3, "Carl", "", "+49 30 12", "+493012", "no", NumberKind::Unknown }, // 4
        { 0, 2, "adam", "Fax", "(030) 1234567", "+49301234567", "yes", NumberKind::FixedLine }, // 5
    };
    ContactStore store;
    for (const Row& r : rows) {
        ContactRow row;
        row.card = r.card;
        row.name = r.name;
        row.label = r.label;
        row.number = r.number;
        row.e164 = r.e164;
        row.valid = r.valid;
        row.kind = r.kind;
        store.append(r.file, row);
    }
    return store;
}

// Builds a kinds mask with only the bit at the enum value of kind set; masks for several kinds are
// ORed together.
std::uint32_t only(NumberKind kind)
{
    return std::uint32_t { 1 } << static_cast<unsigned>(kind);
}

TEST(ContactView, FiltersAndSorts)
{
    const ContactStore store = sampleStore();
    const std::vector<std::string> files = { "b.vcf", "a.vcf" };
    struct Case {
        const char* name;
        ViewFilter filter;
        ViewSort sort;
        std::vector<std::uint32_t> expected;
    };
    const auto search = [](const char* text) {
        ViewFilter f;
        f.search = text;
        return f;
    };
    ViewFilter valid;
    valid.validOnly = true;
    ViewFilter mobile;
    mobile.kinds = only(NumberKind::Mobile);
    ViewFilter onePer;
    onePer.onePerNumber = true;
    ViewFilter onePerFixedValid = onePer;
    onePerFixedValid.kinds = only(NumberKind::FixedLine) | only(NumberKind::Mobile);
    onePerFixedValid.search = "adam";
    // For example, name order is byte order, so "Bea" (2, 3), "Carl" (4) and "Zoe" (0) come before
    // "adam" (1, 5); cards sort as numbers, with 1, 2, 3 before 10; and kinds sort by name:
    // fixed-line, mobile, unknown.
    const std::vector<Case> cases = {
        { "everything in reading order", {}, {}, { 0, 1, 2, 3, 4, 5 } },
        { "name, any case", search("ADA"), {}, { 1, 5 } },
        { "label", search("mob"), {}, { 3 } },
        { "digits in another form", search("151 2345"), {}, { 1, 3 } },
        { "national digits match the written form", search("(030) 123"), {}, { 0, 5 } },
        { "E.164 text", search("+4930"), {}, { 0, 4, 5 } },
        { "no match", search("nobody"), {}, {} },
        { "valid only", valid, {}, { 0, 1, 3, 5 } },
        { "mobile only", mobile, {}, { 1, 3 } },
        { "one per number keeps the first", onePer, {}, { 0, 1, 2, 4 } },
        { "one per number among the filtered", onePerFixedValid, {}, { 1, 5 } },
        { "name, byte order, stable", {}, { int(ViewColumn::Name), false }, { 2, 3, 4, 0, 1, 5 } },
        { "name descending keeps ties in reading order", {}, { int(ViewColumn::Name), true }, { 1, 5, 0, 4, 2, 3 } },
        { "number by E.164, none last", {}, { int(ViewColumn::Number), false }, { 1, 3, 4, 0, 5, 2 } },
        { "card numerically", {}, { int(ViewColumn::Card), false }, { 2, 3, 1, 5, 4, 0 } },
        { "file by name", {}, { int(ViewColumn::File), false }, { 2, 3, 4, 0, 1, 5 } },
        { "valid: yes, no, none", {}, { int(ViewColumn::Valid), false }, { 0, 1, 3, 5, 4, 2 } },
        { "kind by its name", {}, { int(ViewColumn::Kind), false }, { 0, 5, 1, 3, 2, 4 } },
        { "filter and sort together", valid, { int(ViewColumn::Card), true }, { 0, 1, 5, 3 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildView(store, files, c.filter, c.sort), c.expected) << c.name;
}

// One row per number keeps what the companion's --dedup keeps: numbers
// libphonenumber could not read are keyed by their digits before the extension.
TEST(ContactView, OneRowPerNumberKeysAsDedupDoes)
{
    // The digits before the extension are 12 for the first six numbers, so only the first of them
    // stays, and "123" keeps a key of its own: the view is rows 0 and 6.
    ContactStore store;
    const char* const numbers[] = { "12 x 5", "12 x 7", "12", "12;3", "1-2", "+12 ext 4", "123" };
    for (const char* number : numbers) {
        ContactRow row;
        row.number = number;
        store.append(0, row);
    }
    ViewFilter onePer;
    onePer.onePerNumber = true;
    EXPECT_EQ(buildView(store, { "a" }, onePer, {}), (std::vector<std::uint32_t> { 0, 6 }));
}

// The search finds a number in the form the table shows and ignores case for
// every letter.
TEST(ContactView, SearchMatchesTheShownFormAndFoldsCase)
{
    // Row names test folding beyond ASCII: an umlaut, ß against "SS", and a Greek name ending in
    // final sigma.
    ContactStore store;
    const struct {
        const char* name;
        const char* number;
        const char* e164;
    } rows[] = {
        { "M\xC3\xBCller, J\xC3\xBCrgen", "+49-30-1234567", "+49301234567" }, // 0
        { "Stra\xC3\x9F"
          "enbahn",
            "(415) 555-2671", "+14155552671" }, // 1
        { "\xCE\x9F\xCE\xB4\xCF\x85\xCF\x83\xCF\x83\xCE\xB5\xCF\x8D\xCF\x82", "12", "" }, // 2: Odysseus
    };
    for (const auto& r : rows) {
        ContactRow row;
        row.name = r.name;
        row.number = r.number;
        row.e164 = r.e164;
        store.append(0, row);
    }
    // A number search matches the written number or the form chosen by filter.format, so "030
    // 1234567" finds row 0 only in the national format, while "(415) 555" finds row 1 through its
    // written form even in E.164.
    const struct {
        const char* search;
        NumberFormat format;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        { "J\xC3\x9CRGEN", NumberFormat::International, { 0 } },
        { "m\xC3\xBCller", NumberFormat::International, { 0 } },
        { "STRASSE", NumberFormat::International, { 1 } },
        { "\xCE\x9F\xCE\x94\xCE\xA5\xCE\xA3\xCE\xA3\xCE\x95\xCE\x8E\xCE\xA3", NumberFormat::International, { 2 } },
        { "030 1234567", NumberFormat::National, { 0 } },
        { "030-123", NumberFormat::National, { 0 } },
        { "030 1234567", NumberFormat::International, {} },
        { "tel:+49-30", NumberFormat::Rfc3966, { 0 } },
        { "TEL:+1-415", NumberFormat::Rfc3966, { 1 } },
        { "tel:", NumberFormat::International, {} },
        { "+1 415-555", NumberFormat::International, { 1 } },
        { "(415) 555", NumberFormat::E164, { 1 } },
    };
    for (const auto& c : cases) {
        ViewFilter filter;
        filter.search = c.search;
        filter.format = c.format;
        EXPECT_EQ(buildView(store, { "a" }, filter, {}), c.expected) << c.search;
    }
}

// Typing on narrows the rows shown to those of the longer search: for every
// pair of prefixes of a few searches that the rule lets narrow, the narrowed
// view is the view built afresh.
TEST(ContactView, NarrowingGivesTheFullView)
{
    // Each prefix pair of each search is tried under two formats, and only the pairs
    // RowMatcher::narrows accepts are compared; the narrowed count proves that some pairs were
    // checked.
    const ContactStore store = sampleStore();
    const std::vector<std::string> files = { "b.vcf", "a.vcf" };
    const char* const searches[] = { "(030) 12", "+49 151", "(4", "+4", " 1", "-1-2", "ADAm", "Mob", "0151 x" };
    std::size_t narrowed = 0;
    for (const NumberFormat format : { NumberFormat::International, NumberFormat::National }) {
        for (const std::string search : searches) {
            for (std::size_t a = 0; a <= search.size(); ++a) {
                for (std::size_t b = a + 1; b <= search.size(); ++b) {
                    ViewFilter from;
                    from.search = search.substr(0, a);
                    from.format = format;
                    ViewFilter to = from;
                    to.search = search.substr(0, b);
                    if (!RowMatcher::narrows(from, to))
                        continue;
                    ++narrowed;
                    // narrowView must give exactly the rows and order of a view built afresh for
                    // the longer search.
                    EXPECT_EQ(narrowView(store, buildView(store, files, from, {}), to), buildView(store, files, to, {}))
                        << '"' << from.search << "\" then \"" << to.search << '"';
                }
            }
        }
    }
    EXPECT_GT(narrowed, 0u);
}

// The 200000 rows with names repeating modulo 977 give the name sort plenty of work, with many
// ties.
TEST(ContactView, StopEndsTheWorkEmpty)
{
    ContactStore store;
    ContactRow row;
    for (int i = 0; i < 200000; ++i) {
        row.name = std::to_string(i % 977);
        store.append(0, row);
    }
    std::atomic<bool> stop { true };
    // A stop flag already set gives an empty result, not a partial one; with the flag clear, every
    // row comes back.
    EXPECT_TRUE(buildView(store, { "a" }, {}, { int(ViewColumn::Name), false }, &stop).empty());
    stop = false;
    EXPECT_EQ(buildView(store, { "a" }, {}, { int(ViewColumn::Name), false }, &stop).size(), 200000u);
}

// Numbers that cards of different names share, their rows together, among
// the rows the other conditions keep.
TEST(ContactView, SharedNumbersSitTogether)
{
    // +491 is held only by Anna, so it is not shared; +492 joins Ben and Anna and first appears at
    // row 1, and +493 joins Dora and Eve and first appears at row 2, so those groups come out in
    // that order.
    struct Row {
        const char* name;
        const char* e164;
        const char* valid;
    } const rows[] = {
        { "Anna", "+491", "yes" }, // 0
        { "Ben", "+492", "yes" }, // 1
        { "Dora", "+493", "no" }, // 2
        { "Anna", "+492", "yes" }, // 3
        { "Carl", "", "" }, // 4: no number
        { "Anna", "+491", "yes" }, // 5: one name only
        { "Eve", "+493", "yes" }, // 6
        { "Ben", "+492", "yes" }, // 7
    };
    ContactStore store;
    for (const Row& r : rows) {
        ContactRow row;
        row.name = r.name;
        row.number = r.e164;
        row.e164 = r.e164;
        row.valid = r.valid;
        store.append(0, row);
    }
    struct Case {
        const char* name;
        ViewFilter filter;
        ViewSort sort;
        std::vector<std::uint32_t> expected;
    };
    ViewFilter shared;
    shared.shared = true;
    ViewFilter sharedValid = shared;
    sharedValid.validOnly = true;
    ViewFilter sharedAnna = shared;
    sharedAnna.search = "anna";
    ViewFilter sharedOnePer = shared;
    sharedOnePer.onePerNumber = true;
    // Removing invalid row 2 leaves +493 with Eve alone, so that group goes; the search for "anna"
    // leaves each number with one name, so nothing stays; and neither the sort nor one row per
    // number changes the grouped order.
    const Case cases[] = {
        { "groups in the order their number came", shared, {}, { 1, 3, 7, 2, 6 } },
        { "the sort gives way", shared, { int(ViewColumn::Name), true }, { 1, 3, 7, 2, 6 } },
        { "an invalid row leaves its group alone", sharedValid, {}, { 1, 3, 7 } },
        { "a search keeps one name", sharedAnna, {}, {} },
        { "one row per number gives way", sharedOnePer, {}, { 1, 3, 7, 2, 6 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildView(store, { "a.vcf" }, c.filter, c.sort), c.expected) << c.name;
    // Adding a search to a shared view does not count as narrowing.
    EXPECT_FALSE(RowMatcher::narrows(shared, sharedAnna));
}

TEST(ContactStore, KeepsRowsWholeAndSmall)
{
    const ContactStore store = sampleStore();
    ContactStore copy;
    // Copying from another store adds the given offset to each row's file index and leaves the
    // rows equal.
    copy.append(store, 5);
    ASSERT_EQ(copy.size(), store.size());
    for (std::size_t i = 0; i < store.size(); ++i) {
        EXPECT_EQ(copy.row(i), store.row(i));
        EXPECT_EQ(copy.file(i), store.file(i) + 5);
    }
    // A text longer than a block gets a block of its own.
    ContactRow big;
    big.name.assign(std::size_t { 5 } << 20, 'x');
    big.e164 = "+1";
    copy.append(0, big);
    EXPECT_EQ(copy.row(copy.size() - 1), big);
    EXPECT_EQ(copy.row(0), store.row(0));
    // Taking another store's blocks over keeps every row, old and new, and
    // rows appended afterwards land in fresh room.
    ContactStore taken(64);
    taken.append(store);
    const std::size_t before = copy.size();
    // absorb leaves the source store empty, and rows appended afterwards must not overwrite the
    // taken rows.
    copy.absorb(std::move(taken));
    EXPECT_TRUE(taken.empty());
    copy.append(3, big);
    ASSERT_EQ(copy.size(), before + store.size() + 1);
    for (std::size_t i = 0; i < store.size(); ++i)
        EXPECT_EQ(copy.row(before + i), store.row(i));
    EXPECT_EQ(copy.row(0), store.row(0));
    EXPECT_EQ(copy.row(copy.size() - 1), big);

    // A row's change lies beside its validity: each kept whole, through copies too.
    ContactStore changes;
    // The outer loop steps through the changes and the inner loop through the valid texts, so row
    // i has change i / 3 and validity i % 3; this relies on the enum orders matching the loop
    // orders, with "", "yes" and "no" stored as validity 0, 1 and 2.
    for (const auto change : { ContactStore::Change::None, ContactStore::Change::WillChange,
             ContactStore::Change::LeftAsWritten, ContactStore::Change::AlreadyInternational }) {
        for (const char* valid : { "", "yes", "no" }) {
            ContactRow row;
            row.valid = valid;
            changes.append(0, row, change);
        }
    }
    ContactStore changesCopy;
    changesCopy.append(changes);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changesCopy.change(i), static_cast<ContactStore::Change>(i / 3));
        EXPECT_EQ(changesCopy.validity(i), static_cast<ContactStore::Validity>(i % 3));
    }
}

} // namespace
} // namespace qv::contacts
