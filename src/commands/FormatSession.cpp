#include "commands/FormatSession.h"

#include "contacts/ContactFileReader.h"
#include "extract/OrderedExtraction.h"
#include "foundation/OutputWriter.h"
#include "input/InputExpansion.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <span>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qv {

using contacts::ContactStore;

namespace {

// The blocks of rows read but not yet taken in: small, as they are taken over
// whole by the store (see ContactStore::absorb).
constexpr std::size_t kPendingBlockBytes = std::size_t { 256 } << 10;

// How much lower than the calling thread's the reading threads' priority is.
constexpr int kReaderNice = 5;

// Rows a save formats between two writes.
constexpr std::size_t kSaveChunkRows = 4096;

struct Stopped { };

} // namespace

// A job on a thread of its own. The thread writes the results, then done;
// the session reads them once it sees done. Destroying the job stops it and
// waits for the thread.
struct FormatSession::Job {
    std::atomic<bool> stop { false };
    std::atomic<bool> done { false };
    std::thread thread;
    // What the job works on and its results, as its kind has them.
    std::vector<std::uint32_t> view;
    ContactStore store;
    std::string error;
    std::string region;
    std::string path;
    std::string text;
    std::atomic<std::size_t> rowsDone { 0 }; // a copy's progress
    contacts::ViewFilter filter;
    contacts::ViewSort sort;
    std::size_t storeSize = 0;
    // A review's (or a copy's, a save's) decisions: under these options and
    // choices, the rows' reviews.
    rewrite::ReviewOptions options;
    rewrite::ChosenRegions chosen;
    std::uint64_t choices = 0;
    std::vector<rewrite::RowReview> reviews;
    std::vector<rewrite::RowReview> decided; // of the first rows, kept as they are

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    virtual ~Job()
    {
        stop = true;
        wait();
    }
    void wait()
    {
        if (thread.joinable())
            thread.join();
    }
    // A thread the system will not start (a limit on processes) leaves the
    // job done at once, with the error.
    void start(std::function<void(Job&)> work)
    {
        try {
            thread = std::thread([this, work = std::move(work)] {
                try {
                    work(*this);
                } catch (const Stopped&) {
                } catch (const contacts::ReadingStopped&) {
                } catch (const std::exception& e) {
                    error = e.what();
                }
                done.store(true, std::memory_order_release);
            });
        } catch (const std::system_error& e) {
            error = std::string("no thread could be started for it (") + e.what() + ")";
            done.store(true, std::memory_order_release);
        }
    }
    bool finished() const { return done.load(std::memory_order_acquire); }
};

// The reading: rows wait in pending (under the mutex) until the session
// takes them.
struct FormatSession::ReadJob final : Job {
    std::mutex mutex;
    ContactStore pending { kPendingBlockBytes };
    std::vector<std::string> files; // expanded, in order; set once, before any row
    bool filesTaken = false;
    std::vector<FileNote> notes;
    std::atomic<std::uint64_t> bytes { 0 };
    std::atomic<std::uint64_t> totalBytes { 0 };
    std::atomic<std::size_t> filesDone { 0 };
    std::atomic<std::size_t> filesTotal { 0 };
    std::uint32_t base = 0; // file number of the first file
    rewrite::CardEvidenceTable pendingCards; // the evidence of the cards of pending

    ~ReadJob() override
    {
        stop = true;
        wait();
    }
};

// The writing of the fixed cards: it reads the files, not the store.
struct FormatSession::WriteJob final : Job {
    rewrite::FixedCardsProgress progress;
    rewrite::FixedCardsSummary summary;

    ~WriteJob() override
    {
        stop = true;
        wait();
    }
};

// A save is never stopped: it runs to its end (or fails with a message).
const FormatSession::JobRule FormatSession::kJobRules[] = {
    /* View */ { true },
    /* Region */ { true },
    /* Save */ { false },
    /* Copy */ { true },
};

FormatSession::FormatSession(
    std::function<std::vector<std::string>()> inputs, std::function<void(const std::vector<std::string>&)> addInputs)
    : m_inputs(std::move(inputs))
    , m_addInputs(std::move(addInputs))
{
}

FormatSession::~FormatSession()
{
    // The program ends: a save still running is let finish, never cut off.
    if (job(JobKind::Save))
        job(JobKind::Save)->wait();
    stopAll();
}

FormatSession::Job& FormatSession::newJob(JobKind kind)
{
    std::unique_ptr<Job>& slot = job(kind);
    slot = std::make_unique<Job>();
    return *slot;
}

bool FormatSession::storeReadBy(JobKind except) const
{
    for (std::size_t k = 0; k < m_jobs.size(); ++k) {
        if (m_jobs[k] && static_cast<JobKind>(k) != except)
            return true;
    }
    return false;
}

void FormatSession::readAgain()
{
    m_closed = false;
    if (saving()) {
        // The rows being saved stay until the save is done.
        stopAll();
        m_readAgainAfterSave = true;
        return;
    }
    m_readAgainAfterSave = false;
    stopAll(); // every job that reads the store but a save, which is not running
    m_store.clear();
    m_files.clear();
    m_notes.clear();
    m_stopped.reset();
    m_cards = 0;
    m_evidence.clear();
    m_chosen = {};
    ++m_choices;
    std::vector<rewrite::RowReview>().swap(m_reviews);
    m_decidedRows = 0;
    storeReplaced();
    std::vector<std::string> inputs = m_inputs ? m_inputs() : std::vector<std::string>();
    m_inputsEmpty = inputs.empty();
    if (!m_inputsEmpty)
        startReading(std::move(inputs));
}

void FormatSession::addPaths(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    std::vector<std::string> added = paths;
    if (m_addInputs && m_inputs) {
        const std::vector<std::string> before = m_inputs();
        m_addInputs(paths);
        const std::vector<std::string> after = m_inputs();
        if (after.size() < before.size() || !std::equal(before.begin(), before.end(), after.begin())) {
            readAgain(); // the list changed otherwise: read it whole
            return;
        }
        added.assign(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
        if (added.empty())
            return;
    }
    m_inputsEmpty = false;
    if (m_read)
        m_queued.push_back(std::move(added));
    else
        startReading(std::move(added));
}

void FormatSession::stopReading()
{
    if (m_read)
        m_read->stop = true;
    m_queued.clear();
}

void FormatSession::close()
{
    stopAll();
    m_readAgainAfterSave = false;
    m_closed = true;
    // The rows go (they are read again on the next readAgain()), once a save
    // that writes them is done.
    if (!saving())
        freeRows();
}

void FormatSession::setFilter(const contacts::ViewFilter& filter)
{
    contacts::ViewFilter same = filter;
    same.format = m_filter.format;
    // The number form matters to the rows only through the search, which
    // also matches the number as shown.
    const bool changes = !(same == m_filter) || (filter.format != m_filter.format && !filter.search.empty());
    m_filter = filter;
    if (!changes || (m_store.empty() && !m_read && !storeReadBy()))
        return;
    m_viewDirty = true;
    if (job(JobKind::View))
        job(JobKind::View)->stop = true;
    poll();
}

void FormatSession::setSort(const contacts::ViewSort& sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    m_viewDirty = true;
    if (job(JobKind::View))
        job(JobKind::View)->stop = true;
    poll();
}

void FormatSession::setRegion(const std::string& region)
{
    m_region = region;
    if (!m_read && m_store.empty() && !storeReadBy()) {
        m_readRegion = region; // nothing read to read again
        return;
    }
    startRegionJob();
}

bool FormatSession::save(const std::string& path, SaveFormat format)
{
    if (saving())
        return false;
    m_saveRequest = SaveRequest { path, format };
    poll();
    return true;
}

bool FormatSession::copy(std::vector<std::uint32_t> rows, std::vector<int> columns)
{
    if (copying())
        return false;
    // The rows are put in text by a job, as a save writes them: the store
    // does not change meanwhile.
    const ContactStore* store = &m_store;
    const std::vector<std::string>* files = &m_files;
    const rewrite::CardEvidenceTable* cards = &m_evidence;
    const std::vector<rewrite::RowReview>* reviews = &m_reviews;
    Job& next = newJob(JobKind::Copy);
    next.view = std::move(rows);
    next.options = reviewOptions();
    next.chosen = m_chosen;
    next.start([store, files, cards, reviews, columns = std::move(columns), numberFormat = m_filter.format](Job& j) {
        const rewrite::ReviewSource source { *store, *files, *cards, &j.chosen };
        rewrite::RowDecider decider(j.options);
        const contacts::CellText cells = [&](std::uint32_t row, int column) {
            const std::string review = rewrite::reviewCellText(decider, source, *reviews, row, column);
            return review.empty() ? contacts::viewCellText(*store, files, row, column, numberFormat) : review;
        };
        j.text = contacts::tabText(*store, *files, j.view, columns, numberFormat, &j.stop, &j.rowsDone, cells);
    });
    return true;
}

void FormatSession::startReading(std::vector<std::string> inputs)
{
    m_stopped.reset();
    m_problem.clear();
    m_read = std::make_unique<ReadJob>();
    ReadJob& r = *m_read;
    r.base = static_cast<std::uint32_t>(m_files.size());
    m_readRegion = m_region;
    r.start([&r, inputs = std::move(inputs), region = m_region](Job&) {
        const unsigned jobs = std::max(1U, std::thread::hardware_concurrency());
        std::vector<std::string> files = expandInputs(
            inputs, false,
            [&r](const std::string& path, const std::string& description) {
                const std::lock_guard<std::mutex> lock(r.mutex);
                r.notes.push_back({ path, description });
            },
            jobs, HiddenFiles::Leave, &r.stop);
        if (r.stop)
            throw Stopped {};
        std::uint64_t total = 0;
        for (const std::string& f : files) {
            if (r.stop)
                throw Stopped {};
            struct stat st { };
            if (::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                total += static_cast<std::uint64_t>(st.st_size);
        }
        {
            const std::lock_guard<std::mutex> lock(r.mutex);
            r.files = files;
        }
        r.totalBytes = total;
        r.filesTotal = files.size();
        std::size_t current = 0;
        std::size_t rowsInFile = 0;
        bool failed = false;
        OrderedCallbacks callbacks;
        callbacks.onRows = [&](std::string_view records, std::uint64_t cardsBefore) {
            if (r.stop)
                throw Stopped {};
            const std::lock_guard<std::mutex> lock(r.mutex);
            const std::size_t before = r.pending.size();
            rewrite::decodeReviewRecords(
                records, r.base + static_cast<std::uint32_t>(current), r.pending, r.pendingCards, cardsBefore);
            rowsInFile += r.pending.size() - before;
        };
        callbacks.onError = [&](const std::string& path, const std::string& description) {
            const std::lock_guard<std::mutex> lock(r.mutex);
            r.notes.push_back({ path, description });
            failed = true;
        };
        callbacks.onWarning = [&](const std::string& path, const ReadWarning& warning) {
            const std::lock_guard<std::mutex> lock(r.mutex);
            r.notes.push_back({ path, warning.message(), true });
        };
        callbacks.onFileDone = [&] {
            if (!failed && rowsInFile == 0) {
                const std::lock_guard<std::mutex> lock(r.mutex);
                r.notes.push_back({ files[current], kNoTelephoneEntry });
            }
            ++current;
            rowsInFile = 0;
            failed = false;
            r.filesDone = current;
            if (r.stop)
                throw Stopped {};
        };
        // The reading threads yield to the GUI thread when the cores are busy.
        const WorkerFactory workers = [make = rewrite::reviewWorkers(region, &r.stop)] {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kReaderNice);
            return make();
        };
        readInOrder(files, workers, jobs, r.bytes, callbacks);
    });
}

void FormatSession::mergePending()
{
    // Rows taken in while a save waits for the view would make it wait for
    // ever: they wait for the save.
    if (!m_read || !storeMayChange() || m_saveRequest)
        return;
    ReadJob& r = *m_read;
    ContactStore rows(kPendingBlockBytes);
    rewrite::CardEvidenceTable cards;
    std::vector<FileNote> notes;
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.filesTaken && r.files.size() + r.base >= m_files.size() && (!r.files.empty() || r.finished())) {
            m_files.resize(r.base);
            m_files.insert(m_files.end(), r.files.begin(), r.files.end());
            r.filesTaken = true;
        }
        std::swap(rows, r.pending);
        std::swap(cards, r.pendingCards);
        notes.swap(r.notes);
    }
    m_evidence.append(cards);
    m_notes.insert(m_notes.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
    if (rows.empty())
        return;
    const std::size_t first = m_store.size();
    m_store.absorb(std::move(rows));
    for (std::size_t i = first; i < m_store.size(); ++i) {
        if (i == 0 || m_store.file(i) != m_store.file(i - 1) || m_store.card(i) != m_store.card(i - 1))
            ++m_cards;
    }
    m_viewDirty = true;
}

void FormatSession::finishReading()
{
    if (!m_read->error.empty())
        m_problem = "The reading ended early: " + m_read->error;
    if (m_read->stop)
        m_stopped = Progress { m_read->base + m_read->filesDone.load(), m_read->base + m_read->filesTotal.load(),
            m_read->bytes.load(), m_read->totalBytes.load() };
    m_read.reset();
    if (!m_queued.empty()) {
        std::vector<std::string> next = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
        startReading(std::move(next));
    }
}

bool FormatSession::poll()
{
    std::erase_if(m_retired, [](const std::unique_ptr<ReadJob>& r) { return r->finished(); });
    if (m_read) {
        const bool finished = m_read->finished();
        mergePending();
        // Done once every row read is taken in.
        if (finished && storeMayChange() && !m_saveRequest)
            finishReading();
    }
    collectFinished();
    if (m_readAgainAfterSave && !saving()) {
        readAgain();
        return running();
    }
    if (!m_read && !storeReadBy() && (m_region != m_readRegion || reviewNeeded()))
        startRegionJob();
    if (m_write && m_write->finished()) {
        const std::unique_ptr<WriteJob> j = std::move(m_write);
        Outcome outcome { Outcome::Kind::Written, {}, j->error, {}, std::move(j->summary) };
        m_outcomes.push_back(std::move(outcome));
    }
    if (m_viewDirty && !storeReadBy())
        startViewJob();
    // A save starts once the rows shown are those of the current filter.
    if (m_saveRequest && !m_viewDirty && !storeReadBy(JobKind::Copy))
        startSave();
    mergePending();
    return running();
}

void FormatSession::collectFinished()
{
    const auto finished = [this](JobKind kind) {
        const Job* j = job(kind).get();
        return j != nullptr && j->finished();
    };
    if (finished(JobKind::Region) && storeMayChange(JobKind::Region)) {
        const std::unique_ptr<Job> j = std::move(job(JobKind::Region));
        if (!j->error.empty()) {
            m_problem = "The numbers could not be decided again: " + j->error;
            // Not tried again and again: the rows stay undecided until something changes.
            m_readRegion = j->region;
            m_reviewed = j->options;
            m_reviewedChoices = j->choices;
            m_reviews.assign(m_store.size(), rewrite::RowReview {});
            m_decidedRows = 0;
        } else if (!j->stop) {
            m_store = std::move(j->store);
            m_reviews = std::move(j->reviews);
            m_decidedRows = m_reviews.size();
            m_readRegion = j->region;
            m_reviewed = j->options;
            m_reviewedChoices = j->choices;
            storeReplaced();
            m_viewDirty = true;
        }
    }
    if (finished(JobKind::Save)) {
        const std::unique_ptr<Job> j = std::move(job(JobKind::Save));
        m_outcomes.push_back({ Outcome::Kind::Saved, j->path, j->error, {}, {} });
        if (m_closed && !m_readAgainAfterSave)
            freeRows();
    }
    if (finished(JobKind::Copy)) {
        const std::unique_ptr<Job> j = std::move(job(JobKind::Copy));
        if (!j->error.empty() || !j->stop)
            m_outcomes.push_back({ Outcome::Kind::Copied, {}, j->error, std::move(j->text), {} });
    }
    if (finished(JobKind::View)) {
        const std::unique_ptr<Job> j = std::move(job(JobKind::View));
        if (!j->error.empty()) {
            m_problem = "The rows shown could not be updated: " + j->error;
        } else if (!j->stop) {
            m_shown = std::move(j->view);
            m_shownFilter = j->filter;
            m_shownSort = j->sort;
            m_shownStoreSize = j->storeSize;
            m_shownValid = true;
            ++m_shownGeneration;
        }
    }
}

std::vector<FormatSession::Outcome> FormatSession::takeOutcomes()
{
    return std::exchange(m_outcomes, {});
}

void FormatSession::startViewJob()
{
    m_viewDirty = false;
    contacts::ViewFilter filter = m_filter;
    // Typing on in the search box only narrows the rows shown: their order
    // stays, so only they need looking at.
    std::vector<std::uint32_t> narrow;
    if (m_shownValid && contacts::RowMatcher::narrows(m_shownFilter, filter) && m_shownSort == m_sort
        && m_shownStoreSize == m_store.size())
        narrow = m_shown;
    const bool narrowing = !narrow.empty();
    const ContactStore* store = &m_store;
    const std::vector<std::string>* files = &m_files;
    Job& next = newJob(JobKind::View);
    next.filter = std::move(filter);
    next.sort = m_sort;
    next.storeSize = m_store.size();
    next.start([store, files, narrowing, narrow = std::move(narrow)](Job& j) {
        j.view = narrowing ? contacts::narrowView(*store, narrow, j.filter, &j.stop)
                           : contacts::buildView(*store, *files, j.filter, j.sort, &j.stop);
    });
}

void FormatSession::startRegionJob()
{
    if (m_region == m_readRegion && !reviewNeeded() && !job(JobKind::Region))
        return;
    if (m_read) {
        // The numbers being read are in the old region: read again. The
        // rows are decided once they are all read.
        if (m_region != m_readRegion)
            readAgain();
        return;
    }
    if (job(JobKind::Save))
        return; // the poll after the save comes back here
    for (const JobKind kind : { JobKind::Region, JobKind::View }) {
        if (job(kind))
            job(kind)->stop = true;
    }
    // Wait for them: the new store is made from the old.
    job(JobKind::Region).reset();
    job(JobKind::View).reset();
    const ContactStore* store = &m_store;
    const std::vector<std::string>* files = &m_files;
    const rewrite::CardEvidenceTable* cards = &m_evidence;
    Job& next = newJob(JobKind::Region);
    next.region = m_region;
    next.options = reviewOptions();
    next.chosen = m_chosen;
    next.choices = m_choices;
    // Rows added by a reading since the last review (files dropped in) are
    // the only ones to decide when nothing else changed.
    if (m_reviewed && *m_reviewed == next.options && m_reviewedChoices == m_choices && m_region == m_readRegion) {
        const std::size_t decided = std::min({ m_decidedRows, m_reviews.size(), m_store.size() });
        next.decided.assign(m_reviews.begin(), m_reviews.begin() + static_cast<std::ptrdiff_t>(decided));
    }
    next.start([store, files, cards](Job& j) {
        const rewrite::ReviewSource source { *store, *files, *cards, &j.chosen };
        if (!rewrite::reviewRows(source, j.options, j.store, j.reviews, &j.stop,
                std::max(1U, std::thread::hardware_concurrency()), j.decided))
            throw Stopped {};
    });
}

bool FormatSession::reviewNeeded() const
{
    return !m_store.empty()
        && (m_reviews.size() != m_store.size() || !m_reviewed || !(*m_reviewed == reviewOptions())
            || m_reviewedChoices != m_choices);
}

rewrite::ReviewOptions FormatSession::reviewOptions() const
{
    rewrite::ReviewOptions options;
    options.region = m_region;
    options.format = m_rewriteFormat;
    options.reformat = m_reformat;
    options.perCard = m_perCard;
    return options;
}

void FormatSession::setPerCard(bool perCard)
{
    m_perCard = perCard;
    poll();
}

void FormatSession::setRewriteFormat(rewrite::RewriteFormat format, bool reformat)
{
    m_rewriteFormat = format;
    m_reformat = reformat;
    poll();
}

bool FormatSession::chooseRegion(const std::vector<std::uint32_t>& rows, const std::string& region)
{
    rewrite::ChosenRegions chosen = m_chosen;
    for (const std::uint32_t row : rows) {
        if (row >= m_store.size() || m_store.file(row) >= m_files.size())
            continue;
        if (!chosen.choose(m_files[m_store.file(row)], m_store.card(row), region))
            return false;
    }
    m_chosen = std::move(chosen);
    ++m_choices;
    poll();
    return true;
}

std::string FormatSession::chosenRegion(std::uint32_t row) const
{
    if (row >= m_store.size() || m_store.file(row) >= m_files.size())
        return {};
    return m_chosen.region(m_files[m_store.file(row)], m_store.card(row));
}

std::string FormatSession::cellText(std::uint32_t row, int column, contacts::NumberFormat format) const
{
    using contacts::ViewColumn;
    const auto c = static_cast<ViewColumn>(column);
    if (c != ViewColumn::New && c != ViewColumn::Status && c != ViewColumn::Country)
        return contacts::viewCellText(m_store, &m_files, row, column, format);
    if (!m_decider || !(m_deciderOptions == reviewOptions())) {
        m_deciderOptions = reviewOptions();
        m_decider = std::make_unique<rewrite::RowDecider>(m_deciderOptions);
    }
    return rewrite::reviewCellText(*m_decider, reviewSource(), m_reviews, row, column);
}

std::size_t FormatSession::filesToChange() const
{
    std::vector<bool> changes(m_files.size(), false);
    for (std::size_t i = 0; i < m_store.size(); ++i) {
        if (m_store.change(i) == ContactStore::Change::WillChange && m_store.file(i) < changes.size())
            changes[m_store.file(i)] = true;
    }
    return static_cast<std::size_t>(std::count(changes.begin(), changes.end(), true));
}

bool FormatSession::writeFixedCards(const WriteRequest& request)
{
    if (m_write)
        return false;
    m_write = std::make_unique<WriteJob>();
    WriteJob& w = *m_write;
    w.chosen = m_chosen;
    rewrite::FixedCardsOptions options;
    options.region = m_region;
    options.format = request.format;
    options.reformat = request.reformat;
    options.intoFolder = request.intoFolder;
    options.folder = request.folder;
    options.chosen = &w.chosen;
    w.start([&w, options, inputs = m_inputs ? m_inputs() : std::vector<std::string>()](
                Job&) { w.summary = rewrite::writeFixedCards(inputs, options, &w.progress, &w.stop); });
    return true;
}

void FormatSession::stopWriting()
{
    if (m_write)
        m_write->stop = true;
}

std::pair<std::size_t, std::size_t> FormatSession::writeProgress() const
{
    if (!m_write)
        return { 0, 0 };
    return { m_write->progress.filesDone.load(), m_write->progress.filesTotal.load() };
}

void FormatSession::startSave()
{
    const SaveRequest request = *m_saveRequest;
    m_saveRequest.reset();
    // The rows shown are written by a job: the store does not change meanwhile.
    const ContactStore* store = &m_store;
    const std::vector<std::string>* files = &m_files;
    const rewrite::CardEvidenceTable* cards = &m_evidence;
    Job& next = newJob(JobKind::Save);
    next.path = request.path;
    next.view = m_shown;
    next.options = reviewOptions();
    next.chosen = m_chosen;
    next.start([store, files, cards, format = request.format, numberFormat = m_filter.format](Job& j) {
        OutputWriter writer(j.path);
        std::string text;
        // The change log, the rewrite's own, or the rows as the companion writes them.
        const bool changes = format == SaveFormat::Changes;
        const rewrite::ReviewSource source { *store, *files, *cards, &j.chosen };
        rewrite::RowDecider decider(j.options);
        if (changes)
            rewrite::appendChangeHead(text, false);
        else
            contacts::appendSaveHead(text, format);
        const std::span<const std::uint32_t> rows(j.view);
        for (std::size_t i = 0; i < rows.size(); i += kSaveChunkRows) {
            const std::span<const std::uint32_t> part = rows.subspan(i, std::min(kSaveChunkRows, rows.size() - i));
            if (changes)
                rewrite::appendChangeRows(text, decider, source, part, false);
            else
                contacts::appendSaveRows(text, *store, *files, part, format, numberFormat);
            writer.write(text);
            text.clear();
        }
        if (!text.empty())
            writer.write(text);
        writer.commit();
    });
}

void FormatSession::stopAll()
{
    // A save waiting for the view waits for the view built afresh.
    if (m_saveRequest && job(JobKind::View))
        m_viewDirty = true;
    if (m_read)
        m_read->stop = true;
    for (std::size_t k = 0; k < m_jobs.size(); ++k) {
        if (m_jobs[k] && kJobRules[k].stoppedByReadAgain)
            m_jobs[k]->stop = true;
    }
    // These look for the stop often: waited for.
    for (std::size_t k = 0; k < m_jobs.size(); ++k) {
        if (kJobRules[k].stoppedByReadAgain)
            m_jobs[k].reset();
    }
    // The reading is not waited for: it sees the stop within a buffer (or a
    // file, or a folder walk) and ends on its own; poll() lets it go then.
    if (m_read)
        m_retired.push_back(std::move(m_read));
    m_queued.clear();
}

void FormatSession::freeRows()
{
    // Assigning {} would keep the vectors' room: swapped with empty ones, it goes.
    m_store.clear();
    m_evidence.clear();
    std::vector<rewrite::RowReview>().swap(m_reviews);
    m_decidedRows = 0;
    std::vector<std::string>().swap(m_files);
    std::vector<FileNote>().swap(m_notes);
    m_cards = 0;
    m_viewDirty = false;
    storeReplaced();
}

void FormatSession::storeReplaced()
{
    ++m_storeGeneration;
    ++m_shownGeneration;
    std::vector<std::uint32_t>().swap(m_shown);
    m_shownValid = false;
}

std::size_t FormatSession::filesRead() const
{
    return m_read ? m_read->base + m_read->filesDone.load() : m_files.size();
}

bool FormatSession::busy() const
{
    return m_read || storeReadBy() || m_viewDirty || m_saveRequest || m_readAgainAfterSave || m_write;
}

bool FormatSession::running() const
{
    return busy() || !m_retired.empty();
}

bool FormatSession::reading() const
{
    return m_read != nullptr;
}

std::optional<FormatSession::Progress> FormatSession::readingProgress() const
{
    if (!m_read)
        return std::nullopt;
    const std::uint64_t total = m_read->totalBytes;
    return Progress { m_read->filesDone.load(), m_read->filesTotal.load(),
        std::min<std::uint64_t>(m_read->bytes, total), total };
}

bool FormatSession::saving() const
{
    return job(JobKind::Save) != nullptr || m_saveRequest.has_value();
}

bool FormatSession::copying() const
{
    return job(JobKind::Copy) != nullptr;
}

std::pair<std::size_t, std::size_t> FormatSession::copyProgress() const
{
    const Job* copy = job(JobKind::Copy);
    if (copy == nullptr)
        return { 0, 0 };
    const std::size_t total = copy->view.size();
    return { std::min(copy->rowsDone.load(std::memory_order_relaxed), total), total };
}

bool FormatSession::working() const
{
    return job(JobKind::View) != nullptr || job(JobKind::Region) != nullptr;
}

} // namespace qv
