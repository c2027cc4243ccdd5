/*
 * Tests the card review. Files are read in order into a ContactStore plus a CardEvidenceTable,
 * then reviewRows decides each row's status, region and source and writes decided rows into a
 * second store. RowDecider gives a row's new text, ChosenRegions holds regions picked for single
 * cards and feeds both the review and the change log, and buildView filters decided rows by
 * change. The tests tie the review to FileRewriter's per-file decisions, to a fresh read when only
 * the region changes, to a single thread's result when several threads work, and to earlier
 * decisions kept when rows arrive later.
 */
#include "rewrite/CardReview.h"

#include "ReadFile.h"
#include "TempDir.h"
#include "contacts/ContactView.h"
#include "rewrite/FileRewrite.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace qv::rewrite {
namespace {

namespace fs = std::filesystem;
using contacts::ContactStore;

// Files read as the window reads them: rows and the cards' evidence.
struct Read {
    // Paths in reading order; a row's file index points into this list.
    std::vector<std::string> files;
    ContactStore store;
    // Holds entries only for cards that say something of a country; a card with none, like Carl's,
    // takes no entry.
    CardEvidenceTable cards;
};

// Decodes review records with `region` as the default. current names the file the records belong
// to and advances on onFileDone, so records must arrive file by file in order. Any read error
// fails the test, and warnings are ignored.
Read readFiles(const std::vector<std::string>& files, const std::string& region)
{
    Read read;
    read.files = files;
    std::uint32_t current = 0;
    OrderedCallbacks callbacks;
    callbacks.onRows = [&](std::string_view records, std::uint64_t cardsBefore) {
        decodeReviewRecords(records, current, read.store, read.cards, cardsBefore);
    };
    callbacks.onError = [](const std::string& path, const std::string& why) { ADD_FAILURE() << path << ": " << why; };
    callbacks.onWarning = [](const std::string&, const ReadWarning&) {};
    callbacks.onFileDone = [&] { ++current; };
    std::atomic<std::uint64_t> bytes { 0 };
    readInOrder(files, reviewWorkers(region), 2, bytes, callbacks);
    return read;
}

// Wraps the given FN and body in a vCard 3.0; the body's own lines must already end in CRLF.
std::string card(const std::string& name, const std::string& body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\n" + body + "END:VCARD\r\n";
}

// Formats a review's region with its source, for example "DE (address)", or gives empty when no
// source decided the region.
std::string country(const RowReview& review)
{
    if (review.source == RegionSource::None)
        return "";
    return std::string(review.regionText()) + " (" + std::string(sourceName(review.source)) + ")";
}

// Each card's numbers decided from what the card says, a region chosen for a
// card first; the view's change filter sees what the rewrite does.
TEST(CardReview, RowsAreDecidedPerCard)
{
    test::TempDir dir;
    // Anna's address names Germany, and Bernard mixes an international and a national number. Carl
    // has only national and short numbers, Dora a German address with US numbers, and Emil a tel:
    // URI with a phone-context. That makes ten TEL rows over five cards.
    const std::string path = dir.write("book.vcf",
        card("Anna", "ADR:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\nTEL:030 1234567\r\n")
            + card("Bernard", "TEL:+33 1 42 68 53 00\r\nTEL;TYPE=CELL:06 12 34 56 78\r\n")
            + card("Carl", "TEL:(202) 555-0143\r\nTEL:112\r\nTEL:12\r\n")
            + card(
                "Dora", "ADR:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\nTEL:+1 202 555 0143\r\nTEL:(202) 555-0188\r\n")
            + card("Emil", "TEL;VALUE=uri:tel:1234567;phone-context=+4930\r\nTEL:+49 30 7654321\r\n"));
    const Read read = readFiles({ path }, "US");
    ASSERT_EQ(read.store.size(), 10U);
    ASSERT_EQ(read.cards.size(), 4U); // Carl's says nothing of a country

    // One entry per row in reading order. country and countryByRegion differ when the card's
    // evidence moves the region, for example Anna's 030 number is DE (address) per card but US
    // (default) without evidence. e164 is checked per card only.
    struct Expected {
        Status status;
        const char* country; // per card
        const char* countryByRegion; // without the card's evidence
        const char* newText;
        const char* e164; // per card
    };
    const Expected expected[] = {
        { Status::Changed, "DE (address)", "US (default)", "+49 30 1234567", "+49301234567" },
        { Status::International, "FR (written)", "FR (written)", "", "+33142685300" },
        { Status::Changed, "FR (card-numbers)", "US (default)", "+33 6 12 34 56 78", "+33612345678" },
        { Status::Changed, "US (default)", "US (default)", "+1 202-555-0143", "+12025550143" },
        { Status::Special, "US (default)", "", "", "+1112" },
        { Status::Invalid, "", "", "", "+112" },
        { Status::International, "US (written)", "US (written)", "", "+12025550143" },
        { Status::Ambiguous, "DE (address)", "US (default)", "", "" },
        { Status::Changed, "DE (written)", "DE (written)", "tel:+49-30-1234567", "+49301234567" },
        { Status::International, "DE (written)", "DE (written)", "", "+49307654321" },
    };
    // Each row is reviewed once with card evidence and once with the default region alone; status
    // and change are expected to match in both.
    for (const bool perCard : { true, false }) {
        ReviewOptions options;
        options.region = "US";
        options.perCard = perCard;
        // No ChosenRegions is given, so no card has a region chosen yet.
        const ReviewSource source { read.store, read.files, read.cards };
        ContactStore decided;
        std::vector<RowReview> reviews;
        ASSERT_TRUE(reviewRows(source, options, decided, reviews));
        ASSERT_EQ(decided.size(), read.store.size());
        ASSERT_EQ(reviews.size(), read.store.size());
        RowDecider decider(options);
        for (std::size_t i = 0; i < reviews.size(); ++i) {
            const Expected& e = expected[i];
            SCOPED_TRACE(std::string(read.store.text(i, ContactStore::Number)) + (perCard ? " per card" : ""));
            EXPECT_EQ(reviews[i].status, e.status) << statusName(reviews[i].status);
            EXPECT_EQ(decided.change(i), changeOf(e.status));
            // Special and Invalid rows are left as written, so their region is not compared.
            if (e.status != Status::Special && e.status != Status::Invalid) {
                EXPECT_EQ(country(reviews[i]), perCard ? e.country : e.countryByRegion);
            }
            EXPECT_EQ(decider.newText(source, i), e.newText);
            // An Ambiguous row's E.164 is not pinned. With per-card review off, the decided store
            // must keep the E.164 read in the region.
            if (perCard && e.status != Status::Ambiguous) {
                EXPECT_EQ(decided.text(i, ContactStore::E164), e.e164);
            }
            if (!perCard) { // as read in the region
                EXPECT_EQ(decided.text(i, ContactStore::E164), read.store.text(i, ContactStore::E164));
            }
        }
    }

    // Dora's card settled: her national number is read in the region chosen.
    ChosenRegions chosen;
    // Cards count from 1 within the file, so Dora is card 4. A lower-case code is accepted, while
    // an unknown code is refused with false.
    ASSERT_TRUE(chosen.choose(path, 4, "us"));
    EXPECT_FALSE(chosen.choose(path, 5, "XX"));
    ReviewOptions options;
    options.region = "US";
    const ReviewSource source { read.store, read.files, read.cards, &chosen };
    ContactStore decided;
    std::vector<RowReview> reviews;
    // The argument after the null stop flag is the number of threads, as in the thread test below.
    ASSERT_TRUE(reviewRows(source, options, decided, reviews, nullptr, 4));
    EXPECT_EQ(reviews[7].status, Status::Changed);
    EXPECT_EQ(country(reviews[7]), "US (chosen)");
    EXPECT_EQ(RowDecider(options).newText(source, 7), "+1 202-555-0188");
    EXPECT_EQ(reviews[0].status, Status::Changed); // the other cards as they were

    // The view's filter by change.
    struct FilterCase {
        contacts::ChangesFilter changes;
        std::vector<std::uint32_t> rows;
    };
    // WillChange holds the Changed rows, now including Dora's row 7, and LeftAsWritten holds the
    // Special and Invalid ones. AlreadyInternational holds rows written with a plus, such as
    // Bernard's, Dora's +1 number and Emil's second number.
    const FilterCase cases[] = {
        { contacts::ChangesFilter::All, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { contacts::ChangesFilter::WillChange, { 0, 2, 3, 7, 8 } },
        { contacts::ChangesFilter::LeftAsWritten, { 4, 5 } },
        { contacts::ChangesFilter::AlreadyInternational, { 1, 6, 9 } },
    };
    for (const FilterCase& c : cases) {
        contacts::ViewFilter filter;
        filter.changes = c.changes;
        EXPECT_EQ(contacts::buildView(decided, read.files, filter, {}), c.rows) << static_cast<int>(c.changes);
    }
}

// Over every card file of the repository the review decides each row as the
// rewrite of the file decides its TEL entry: the same status, region, source
// and new value.
TEST(CardReview, DecidesAsTheRewriteOfTheFile)
{
    std::vector<std::string> files;
    for (const char* folder : { "samples", "tests" }) {
        // Every .vcf found at any depth under the two folders of the source tree is compared.
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(QV_SOURCE_DIR) / folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".vcf")
                files.push_back(entry.path().string());
        }
    }
    // Guards against a wrong folder leaving the comparison with nothing to check.
    ASSERT_GT(files.size(), 5U);
    for (const char* region : { "US", "DE" }) {
        const Read read = readFiles(files, region);
        ReviewOptions options;
        options.region = region;
        const ReviewSource source { read.store, read.files, read.cards };
        ContactStore decided;
        std::vector<RowReview> reviews;
        ASSERT_TRUE(reviewRows(source, options, decided, reviews));
        RowDecider decider(options);
        std::size_t row = 0;
        for (std::uint32_t f = 0; f < files.size(); ++f) {
            // Each file is rewritten on its own in the same region, in International format.
            // Entries of status Empty are skipped, since the row count shows the review makes no
            // row for them.
            NumberDecider numbers(region, RewriteFormat::International, false);
            FileRewriter rewriter(numbers);
            std::vector<TelEntry> entries;
            rewriter.rewriteBytes(
                test::readFile(files[f]), { 1 << 20 }, [](std::string_view) {},
                [&](const TelEntry& entry) {
                    if (entry.decision.status != Status::Empty)
                        entries.push_back(entry);
                });
            for (const TelEntry& entry : entries) {
                ASSERT_LT(row, decided.size()) << files[f];
                // Rows must follow the rewrite's entries one to one: same file and card, then the
                // same status, source, region and new text.
                ASSERT_EQ(decided.file(row), f);
                SCOPED_TRACE(files[f] + ": " + entry.old);
                EXPECT_EQ(decided.card(row), entry.card);
                EXPECT_EQ(reviews[row].status, entry.decision.status);
                EXPECT_EQ(reviews[row].source, entry.decision.source);
                EXPECT_EQ(reviews[row].regionText(), entry.decision.region);
                EXPECT_EQ(decider.newText(source, row), entry.now);
                ++row;
            }
        }
        // Every decided row was matched, and more than 20 rows keep the check from passing on too
        // little.
        EXPECT_EQ(row, decided.size());
        EXPECT_GT(row, 20U);
    }
}

// The change log of the review is the companion's, and reads back as the
// regions chosen for the cards.
TEST(CardReview, ChangeLogReadsBackAsChosenRegions)
{
    test::TempDir dir;
    // The comma in the file name and the '=' that starts Bob's name exercise the log's quoting.
    const std::string path = dir.write("a,b.vcf",
        card("Anna", "ADR:;;;;;;Deutschland\r\nTEL;TYPE=HOME:030 1234567\r\n")
            + card("=Bob", "TEL:+1 202 555 0143\r\nTEL:(202) 555-0188\r\nTEL:112\r\n"));
    const Read read = readFiles({ path }, "FR");
    ChosenRegions chosen;
    // Bob is card 2. His rows are 1 to 3, of which row 1 is written with a plus and is left out of
    // the log below.
    chosen.choose(path, 2, "US");
    ReviewOptions options;
    options.region = "FR";
    const ReviewSource source { read.store, read.files, read.cards, &chosen };
    std::string log;
    // Only rows 0, 2 and 3 are logged, after a header, with each line ending in CRLF and the path
    // always quoted. Anna's note gives the value her number would take in the default region FR,
    // and Bob's rows carry the chosen region with source "chosen". false asks for the plain form.
    ASSERT_TRUE(appendChangeLog(log, source, { 0, 2, 3 }, options, false));
    EXPECT_EQ(log,
        "file,card,name,type,old,new,region,source,status,note\r\n\"" + path
            + "\",1,Anna,home,030 1234567,+49 30 1234567,DE,address,changed,"
              "also valid for the default region FR: +33 3 01 23 45 67\r\n\""
            + path + "\",2,=Bob,,(202) 555-0188,+1 202-555-0188,US,chosen,changed,\r\n\"" + path
            + "\",2,=Bob,,112,,US,chosen,special,\r\n");

    std::string excel;
    // With true the header is preceded by the bytes checked below, and a field starting with '='
    // is written after an apostrophe.
    ASSERT_TRUE(appendChangeLog(excel, source, { 2 }, options, true));
    EXPECT_TRUE(excel.starts_with("\xEF\xBB\xBF"
                                  "file,card,"))
        << excel;
    EXPECT_NE(excel.find(",'=Bob,"), std::string::npos) << excel;

    // Both forms must parse back through ChosenRegions::read and give US for Bob's card.
    for (const std::string& text : { log, excel }) {
        std::istringstream in(text);
        std::string error;
        const std::optional<ChosenRegions> back = ChosenRegions::read(in, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->region(path, 2), "US");
    }
}

// Rows decided on several threads are those one thread decides, in order;
// a stop ends the work with false.
TEST(CardReview, ThreadsDecideAsOneDoes)
{
    test::TempDir dir;
    const std::string path = dir.write("book.vcf",
        card("Anna", "ADR:;;;;;;Deutschland\r\nTEL:030 1234567\r\nTEL:+49 151 23456789\r\n")
            + card("Bob", "TEL:(202) 555-0188\r\nTEL:+33 1 42 68 53 00\r\n"));
    const Read read = readFiles({ path }, "US");
    ContactStore many;
    // 4000 copies of the four rows read give 16000 rows to decide.
    for (int i = 0; i < 4000; ++i)
        many.append(read.store);
    ReviewOptions options;
    options.region = "US";
    const ReviewSource source { many, read.files, read.cards };
    ContactStore one;
    ContactStore three;
    std::vector<RowReview> byOne;
    std::vector<RowReview> byThree;
    // The single-thread result is the reference that every row of the three-thread result must
    // equal.
    ASSERT_TRUE(reviewRows(source, options, one, byOne, nullptr, 1));
    ASSERT_TRUE(reviewRows(source, options, three, byThree, nullptr, 3));
    ASSERT_EQ(three.size(), many.size());
    ASSERT_EQ(byThree.size(), many.size());
    for (std::size_t i = 0; i < many.size(); ++i) {
        ASSERT_EQ(three.row(i), one.row(i)) << i;
        ASSERT_EQ(three.change(i), one.change(i)) << i;
        ASSERT_EQ(byThree[i].status, byOne[i].status) << i;
        ASSERT_EQ(country(byThree[i]), country(byOne[i])) << i;
    }
    // A stop flag already set makes reviewRows return false.
    const std::atomic<bool> stop { true };
    ContactStore stopped;
    std::vector<RowReview> none;
    EXPECT_FALSE(reviewRows(source, options, stopped, none, &stop, 3));
}

// Rows read after a review (files dropped in) are decided alone: the rows
// decided before are taken as they stand, and the whole equals a review of
// everything read.
TEST(CardReview, RowsReadSinceAreDecidedAlone)
{
    test::TempDir dir;
    const std::string first = dir.write("first.vcf",
        card("Anna", "ADR:;;;;;;Deutschland\r\nTEL:030 1234567\r\n") + card("Bob", "TEL:(202) 555-0188\r\n"));
    const std::string second = dir.write("second.vcf",
        card("Chloé", "TEL:+33 1 42 68 53 00\r\nTEL:01 42 68 53 01\r\n") + card("Dan", "TEL:202 555 0199\r\n"));
    const Read read = readFiles({ first, second }, "US");
    ReviewOptions options;
    options.region = "US";
    const ReviewSource source { read.store, read.files, read.cards };
    ContactStore all;
    std::vector<RowReview> allReviews;
    ASSERT_TRUE(reviewRows(source, options, all, allReviews));
    // The window's store after the first file's review, the second's rows read since.
    std::size_t firstRows = 0;
    // Rows are stored file by file, so the first file's rows are the leading run with file index
    // 0.
    while (firstRows < read.store.size() && read.store.file(firstRows) == 0)
        ++firstRows;
    ASSERT_GT(firstRows, 0U);
    ASSERT_LT(firstRows, read.store.size());
    ContactStore mixed;
    for (std::size_t i = 0; i < read.store.size(); ++i)
        mixed.append(read.store.file(i), i < firstRows ? all.row(i) : read.store.row(i));
    std::vector<RowReview> decided(allReviews.begin(), allReviews.begin() + static_cast<std::ptrdiff_t>(firstRows));
    ContactStore again;
    std::vector<RowReview> againReviews;
    // The first file's reviews are handed in last; only the rows past them are decided, and the
    // result must equal a full review.
    ASSERT_TRUE(reviewRows({ mixed, read.files, read.cards }, options, again, againReviews, nullptr, 1, decided));
    ASSERT_EQ(again.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(again.row(i), all.row(i)) << i;
        EXPECT_EQ(again.change(i), all.change(i)) << i;
        EXPECT_EQ(againReviews[i].status, allReviews[i].status) << i;
        EXPECT_EQ(country(againReviews[i]), country(allReviews[i])) << i;
    }
    // Taken as they stand: a decision given for a row is not made again.
    decided[0].status = Status::Special;
    ContactStore kept;
    std::vector<RowReview> keptReviews;
    ASSERT_TRUE(reviewRows({ mixed, read.files, read.cards }, options, kept, keptReviews, nullptr, 1, decided));
    // The altered review is kept rather than decided again, and the row's change follows it.
    EXPECT_EQ(keptReviews[0].status, Status::Special);
    EXPECT_EQ(kept.change(0), changeOf(Status::Special));
}

// The rows of a fresh reading in `region` of what `read` holds, as the
// window gives them when the region changes and the cards' countries are not
// used: every number read again in the region alone.
ContactStore readAgainIn(const Read& read, const std::string& region)
{
    ReviewOptions options;
    options.region = region;
    options.perCard = false;
    ContactStore to;
    std::vector<RowReview> reviews;
    EXPECT_TRUE(reviewRows({ read.store, read.files, read.cards }, options, to, reviews));
    return to;
}

// Joins every field compared between a region change and a fresh read, so a mismatch prints all of
// them at once.
std::string show(const contacts::ContactRow& r)
{
    return r.name + "|" + r.number + "|" + r.e164 + "|" + r.extension + "|" + r.valid + "|"
        + std::string(contacts::kindLabel(r.kind)) + "|" + r.context + (r.uriExtension ? "|uri" : "");
}

// Without the cards' countries, a change of region gives exactly the rows a
// fresh reading in the new region gives: the E.164 form, validity, kind and
// the number's extension change, everything else stays; for every fixture
// and every pair of regions.
TEST(CardReview, ARegionChangeGivesTheRowsOfAFreshRead)
{
    test::TempDir dir;
    const std::string sample = dir.write("sample.vcf",
        card("Zoe", "TEL;TYPE=WORK:030 1234567\r\n")
            + card("adam", "TEL:0151 23456789\r\nTEL;TYPE=FAX:(030) 1234567\r\n")
            + card("Bea", "TEL;TYPE=HOME:12\r\nTEL;TYPE=CELL:+49 151 23456789\r\n")
            + card("Carl", "TEL:+49 30 12\r\n"));
    // The same region gives the same numbers; no region, none to numbers
    // without a plus.
    const Read inGermany = readFiles({ sample }, "DE");
    // In region "" a number without a plus gets no E.164 and kind Unknown, while one with a plus
    // still resolves.
    const ContactStore again = readAgainIn(inGermany, "DE");
    const ContactStore none = readAgainIn(inGermany, "");
    ASSERT_EQ(again.size(), inGermany.store.size());
    ASSERT_EQ(none.size(), inGermany.store.size());
    struct Case {
        const ContactStore* store;
        std::size_t row;
        const char* number;
        const char* name;
        const char* e164;
        contacts::NumberKind kind;
    };
    // Rows index the store in reading order. Bea's +49 mobile is row 4, after Zoe's one row,
    // adam's two and Bea's "12".
    const Case cases[] = {
        { &again, 0, "030 1234567", "Zoe", "+49301234567", contacts::NumberKind::FixedLine },
        { &again, 1, "0151 23456789", "adam", "+4915123456789", contacts::NumberKind::Mobile },
        { &none, 0, "030 1234567", "Zoe", "", contacts::NumberKind::Unknown },
        { &none, 4, "+49 151 23456789", "Bea", "+4915123456789", contacts::NumberKind::Mobile },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + (c.store == &none ? " in no region" : " in DE"));
        ASSERT_EQ(c.store->text(c.row, ContactStore::Number), c.number);
        EXPECT_EQ(c.store->text(c.row, ContactStore::Name), c.name);
        EXPECT_EQ(c.store->text(c.row, ContactStore::E164), c.e164);
        EXPECT_EQ(c.store->kind(c.row), c.kind);
    }

    std::vector<std::string> fixtures = {
        sample,
        dir.write("extensions.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ext\r\nTEL:(415) 555-2671 ext. 12\r\nTEL:020 7946 0958 x 7\r\n"
            "TEL:+1 415 555 2671 ext. 9\r\nEND:VCARD\r\n"),
        dir.write("uris.vcf",
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Uri\r\nTEL;VALUE=uri:tel:7946-0958;phone-context=+44-20\r\n"
            "TEL;VALUE=uri:tel:+1-415-555-2671;ext=55\r\nTEL;VALUE=uri:tel:030 1234567;ext=3;phone-context=+49\r\n"
            "TEL:tel:555-2671;ext=8\r\nEND:VCARD\r\n"),
    };
    // Every entry directly under each folder is taken, whatever its extension.
    for (const char* folder : { "samples", "fuzz/corpus/card_reader" }) {
        for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / folder))
            fixtures.push_back(entry.path().string());
    }
    const char* const regions[] = { "", "US", "GB", "DE", "FR", "IN" };
    for (const std::string& fixture : fixtures) {
        std::vector<Read> fresh;
        for (const char* region : regions)
            fresh.push_back(readFiles({ fixture }, region));
        // Each of the 6×6 = 36 pairs, the empty region and equal pairs included, reads the
        // from-region rows again in the to-region. The result must equal a direct read in the
        // to-region.
        for (std::size_t from = 0; from < std::size(regions); ++from) {
            for (std::size_t to = 0; to < std::size(regions); ++to) {
                const ContactStore changed = readAgainIn(fresh[from], regions[to]);
                ASSERT_EQ(changed.size(), fresh[to].store.size()) << fixture;
                for (std::size_t i = 0; i < changed.size(); ++i) {
                    EXPECT_EQ(show(changed.row(i)), show(fresh[to].store.row(i)))
                        << fixture << " row " << i << ": " << regions[from] << " then " << regions[to];
                }
            }
        }
    }
}

TEST(CardReview, EvidenceTableKeepsCardsInAnyOrder)
{
    // add takes a file index, a card number, the address region and the numbers region.
    CardEvidenceTable table;
    table.add(0, 5, "DE", "");
    table.add(1, 2, "", "FR");
    table.add(0, 3, "CH", "AT"); // out of order
    table.add(0, 4, "", ""); // says nothing: no room taken
    table.add(0, 5, "IT", ""); // again: the last word
    // Three entries remain: the card (0,4) took none, and the second (0,5) replaced the first.
    EXPECT_EQ(table.size(), 3U);
    struct Case {
        std::uint32_t file;
        std::uint64_t card;
        const char* address;
        const char* numbers;
    };
    // A card with no entry, like (0,4) or (1,5), gives empty address and numbers. In every case
    // chosen is GB, the region passed to evidence.
    const Case cases[]
        = { { 0, 3, "CH", "AT" }, { 0, 4, "", "" }, { 0, 5, "IT", "" }, { 1, 2, "", "FR" }, { 1, 5, "", "" } };
    for (const Case& c : cases) {
        const CardEvidence e = table.evidence(c.file, c.card, "GB");
        EXPECT_EQ(e.address, c.address) << c.file << "/" << c.card;
        EXPECT_EQ(e.cardNumbers, c.numbers) << c.file << "/" << c.card;
        EXPECT_EQ(e.chosen, "GB");
    }
}

} // namespace
} // namespace qv::rewrite
