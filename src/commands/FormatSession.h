#pragma once

#include "contacts/ContactStore.h"
#include "contacts/ContactView.h"
#include "contacts/ViewText.h"
#include "rewrite/CardReview.h"
#include "rewrite/ChosenRegions.h"
#include "rewrite/FileWriting.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The work of the Format window without its widgets: the rows read from the
// main window's input list, the view of them the table shows, and the jobs
// that make them (reading, building the view, reading the numbers again in
// another region, saving, copying), each on a thread of its own.
//
// The rows are reviewed as the rewrite of the cards decides them (the
// companion's --rewrite): once read, a job decides every row again from the
// rows and each card's evidence (rewrite/CardReview.h), after every change of
// region, of the regions chosen for cards or of the per-card decision, never
// reading the files again. "Write Fixed Cards" writes the cards as the
// companion does (rewrite::writeFixedCards) on a thread of its own that holds
// no row.
//
// One thread (the GUI's) calls everything here; poll() takes in what the
// jobs did and starts the work that waits. The row store changes only on
// that thread and only while no job reads it (storeMayChange()); rows read
// meanwhile wait in the reading's pending store. A save writes the rows shown
// once the view of the current filter is built, and runs to its end: Read
// Again waits for it, close() lets it finish. Nothing here joins the reading
// on the calling thread: a stopped reading is let end on its own.
class FormatSession {
public:
    using SaveFormat = contacts::SaveFormat;

    // A file that could not be read (path may be empty for a note on the
    // whole reading), gave no row (what is kNoTelephoneEntry), or was read
    // with a warning (warning: not a failure).
    struct FileNote {
        std::string path;
        std::string what;
        bool warning = false;
    };
    static constexpr const char* kNoTelephoneEntry = "no telephone entry";

    // How far a reading came: while it runs, or when the user stopped it.
    struct Progress {
        std::size_t files = 0;
        std::size_t filesTotal = 0;
        std::uint64_t bytes = 0;
        std::uint64_t bytesTotal = 0;
    };

    // A save or copy that ended: error is empty when it went well; a copy's
    // text is what goes on the clipboard.
    struct Outcome {
        enum class Kind { Saved, Copied, Written } kind = Kind::Saved;
        std::string path; // a save's file
        std::string error;
        std::string text;
        rewrite::FixedCardsSummary written; // what a writing of the fixed cards did
    };

    // "Write Fixed Cards": where and how (see rewrite::FixedCardsOptions).
    struct WriteRequest {
        rewrite::RewriteFormat format = rewrite::RewriteFormat::International;
        bool reformat = false;
        bool intoFolder = true;
        std::string folder;
    };

    // inputs: the paths of the main window's input list, asked on each
    // reading. addInputs: puts paths into that list as a drop onto it does.
    explicit FormatSession(std::function<std::vector<std::string>()> inputs,
        std::function<void(const std::vector<std::string>&)> addInputs = {});
    // Lets a running save finish, stops the rest.
    ~FormatSession();
    FormatSession(const FormatSession&) = delete;
    FormatSession& operator=(const FormatSession&) = delete;

    // Reads the input list again, from the start (after a running save).
    void readAgain();
    // Adds files and folders to the input list and reads what the list
    // gained, its rows after the others (after the reading that runs).
    void addPaths(const std::vector<std::string>& paths);
    void stopReading();
    // Stops the reading and every job but a save; the rows go once a save
    // that writes them is done (readAgain() brings them back).
    void close();

    // The rows shown: a view job builds them when the filter or sort changes.
    void setFilter(const contacts::ViewFilter& filter);
    void setSort(const contacts::ViewSort& sort);
    // The region numbers are read in ("" for none): the rows are read again
    // in it, or made anew from the rows read (never both at once).
    void setRegion(const std::string& region);
    // Saves the rows shown once the view of the current filter is built.
    // False when a save runs or waits already.
    bool save(const std::string& path, SaveFormat format);
    // Puts the rows (indexes into the store) in tab-separated text in the
    // columns given. False when a copy runs already.
    bool copy(std::vector<std::uint32_t> rows, std::vector<int> columns);

    // Whether a row's number, kind, validity and country are those of the
    // rewrite's per-card decision (the default) or of the region alone.
    void setPerCard(bool perCard);
    bool perCard() const { return m_perCard; }
    // The number format of the New column (and of the change log).
    void setRewriteFormat(rewrite::RewriteFormat format, bool reformat);
    // Chooses the region ("" takes a choice back) that decides the numbers of
    // the cards of these rows first; the choices last until the next
    // readAgain(). False, choosing nothing, for a region libphonenumber does
    // not know.
    bool chooseRegion(const std::vector<std::uint32_t>& rows, const std::string& region);
    const rewrite::ChosenRegions& chosenRegions() const { return m_chosen; }
    // The region chosen for the card of a row, "" none.
    std::string chosenRegion(std::uint32_t row) const;
    // The review of a row; nullptr until the rows are decided.
    const rewrite::RowReview* review(std::uint32_t row) const
    {
        return row < m_reviews.size() ? &m_reviews[row] : nullptr;
    }
    // The rows' context for the rewrite's decision (valid while the store is).
    rewrite::ReviewSource reviewSource() const { return { m_store, m_files, m_evidence, &m_chosen }; }
    rewrite::ReviewOptions reviewOptions() const;
    // The text of any column of a row, the review's included (New is decided
    // on the calling thread: only for the rows on screen).
    std::string cellText(std::uint32_t row, int column, contacts::NumberFormat format) const;
    // The number of files holding a number that will change.
    std::size_t filesToChange() const;

    // Writes the fixed cards of the input list. False when a writing runs.
    bool writeFixedCards(const WriteRequest& request);
    void stopWriting();
    bool writingCards() const { return m_write != nullptr; }
    // Files written so far and in all, while writing.
    std::pair<std::size_t, std::size_t> writeProgress() const;

    // Takes in what the jobs did and starts what waits. Returns whether work
    // remains (poll again a little later).
    bool poll();
    // The saves and copies that ended since the last call.
    std::vector<Outcome> takeOutcomes();

    const contacts::ContactStore& store() const { return m_store; }
    const std::vector<std::string>& files() const { return m_files; }
    const std::vector<std::uint32_t>& shown() const { return m_shown; }
    // Change when the store is replaced or emptied (row indexes no longer
    // hold) and when the rows shown change.
    std::uint64_t storeGeneration() const { return m_storeGeneration; }
    std::uint64_t shownGeneration() const { return m_shownGeneration; }
    const contacts::ViewFilter& filter() const { return m_filter; }

    std::size_t cards() const { return m_cards; }
    // Files read so far (or in all, once the reading ended).
    std::size_t filesRead() const;
    const std::vector<FileNote>& notes() const { return m_notes; }
    const std::optional<Progress>& stopped() const { return m_stopped; }
    // The last job that failed, in words ("" for none).
    const std::string& problem() const { return m_problem; }
    // The input list was empty at the last readAgain().
    bool inputsEmpty() const { return m_inputsEmpty; }

    bool busy() const; // a job runs or waits
    bool running() const; // a thread runs: poll() has work
    bool reading() const;
    std::optional<Progress> readingProgress() const;
    bool saving() const; // a save runs or waits
    bool copying() const;
    // Rows copied so far and in all, while copying.
    std::pair<std::size_t, std::size_t> copyProgress() const;
    // A view is built or numbers read again, with no progress of their own.
    bool working() const;
    // The rows are being decided again.
    bool reviewing() const { return job(JobKind::Region) != nullptr; }

private:
    struct Job;
    struct ReadJob;
    // The jobs that read the store, one slot each. A kind's rule says how
    // it meets the others; every one of them holds the store still while it
    // runs (storeReadBy()).
    enum class JobKind { View, Region, Save, Copy, Count };
    struct JobRule {
        bool stoppedByReadAgain; // Read Again, a new reading and close() end it
    };
    static const JobRule kJobRules[static_cast<std::size_t>(JobKind::Count)];
    std::unique_ptr<Job>& job(JobKind kind) { return m_jobs[static_cast<std::size_t>(kind)]; }
    const Job* job(JobKind kind) const { return m_jobs[static_cast<std::size_t>(kind)].get(); }
    // A new job of the kind in its slot (the one before it stopped and
    // waited for), to be given what it works on and started.
    Job& newJob(JobKind kind);

    // Whether a job (but the one of kind except) holds the store.
    bool storeReadBy(JobKind except = JobKind::Count) const;
    // The one rule of the store: it changes (rows taken in, replaced by the
    // job of kind `finishing`, emptied) only while no job reads it. Every job
    // in the table reads it; the reading only fills its pending store.
    bool storeMayChange(JobKind finishing = JobKind::Count) const { return !storeReadBy(finishing); }

    void startReading(std::vector<std::string> inputs);
    void mergePending();
    void finishReading();
    void startViewJob();
    void startRegionJob();
    void startSave();
    void collectFinished();
    void stopAll();
    void freeRows();
    void storeReplaced();
    // The rows wait for a review (their decisions are not those of the
    // region, options and choices now).
    bool reviewNeeded() const;

    std::function<std::vector<std::string>()> m_inputs;
    std::function<void(const std::vector<std::string>&)> m_addInputs;

    contacts::ContactStore m_store;
    std::vector<std::string> m_files; // names of the store's file numbers
    std::vector<FileNote> m_notes;
    std::size_t m_cards = 0;
    std::optional<Progress> m_stopped;
    std::string m_problem;
    bool m_inputsEmpty = false;
    std::uint64_t m_storeGeneration = 0;
    std::uint64_t m_shownGeneration = 0;

    contacts::ViewFilter m_filter;
    contacts::ViewSort m_sort;
    std::string m_region; // chosen
    std::string m_readRegion; // the store's numbers were read in it
    bool m_viewDirty = false;
    // What is shown: its rows, filter, sort and the store's size then.
    std::vector<std::uint32_t> m_shown;
    contacts::ViewFilter m_shownFilter;
    contacts::ViewSort m_shownSort;
    std::size_t m_shownStoreSize = 0;
    bool m_shownValid = false;

    std::unique_ptr<ReadJob> m_read;
    std::vector<std::unique_ptr<ReadJob>> m_retired; // stopped readings still ending
    std::vector<std::vector<std::string>> m_queued; // added while reading
    std::array<std::unique_ptr<Job>, static_cast<std::size_t>(JobKind::Count)> m_jobs;
    struct SaveRequest {
        std::string path;
        SaveFormat format = SaveFormat::Csv;
    };
    std::optional<SaveRequest> m_saveRequest;
    bool m_readAgainAfterSave = false;

    // The review: each card's evidence (by the store's file and card), the
    // regions chosen, and the rows' decisions (m_reviews[i] of row i) made
    // under m_reviewed and the choices of m_reviewedChoices.
    rewrite::CardEvidenceTable m_evidence;
    rewrite::ChosenRegions m_chosen;
    std::uint64_t m_choices = 0; // changes of m_chosen
    std::vector<rewrite::RowReview> m_reviews;
    std::size_t m_decidedRows = 0; // of m_reviews, decided (not left undecided by a failure)
    std::optional<rewrite::ReviewOptions> m_reviewed;
    std::uint64_t m_reviewedChoices = 0;
    bool m_perCard = true;
    rewrite::RewriteFormat m_rewriteFormat = rewrite::RewriteFormat::International;
    bool m_reformat = false;
    struct WriteJob;
    std::unique_ptr<WriteJob> m_write;
    // Decides the rows on screen for their New column.
    mutable std::unique_ptr<rewrite::RowDecider> m_decider;
    mutable rewrite::ReviewOptions m_deciderOptions;
    bool m_closed = false; // the rows go once a save is done
    std::vector<Outcome> m_outcomes;
};

} // namespace qv
