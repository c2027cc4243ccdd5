#include "export/ExportCommands.h"

#include "export/AlignedTextExport.h"
#include "export/ClipboardText.h"
#include "export/CommaDelimitedExport.h"
#include "export/DiskTextFileSystem.h"
#include "export/ExportPrompts.h"
#include "foundation/ErrorTrap.h"

namespace qv {

ExportCommands::ExportCommands(Desktop& desktop, ReportList& results)
    : m_desktop(desktop)
    , m_results(results)
    , m_ownFiles(std::make_unique<DiskTextFileSystem>())
    , m_files(*m_ownFiles)
{
}

ExportCommands::ExportCommands(Desktop& desktop, ReportList& results, TextFileSystem& files)
    : m_desktop(desktop)
    , m_results(results)
    , m_files(files)
{
}

ExportCommands::~ExportCommands() = default;

// Statements firstStatement to firstStatement + 8: flags, title, filter, show,
// take the path.
std::string ExportCommands::askSavePath(ErrorTrap& trap, int firstStatement)
{
    FileDialogRequest request;
    trap.run(firstStatement, [&] { request.flags = kSaveDialogFlags; });
    trap.run(firstStatement + 2, [&] { request.title = kSaveDialogTitle; });
    trap.run(firstStatement + 4, [&] { request.filter = kSaveDialogFilter; });
    request.fileName = m_dialogFileName;
    // A dialog that failed to show chose nothing: treat it as a cancel rather
    // than saving to whatever name the dialog held before.
    if (!trap.run(firstStatement + 6, [&] { m_dialogFileName = m_desktop.saveFileDialog(request); }))
        return {};
    std::string path;
    trap.run(firstStatement + 8, [&] { path = m_dialogFileName; });
    return path;
}

void ExportCommands::PushButton6_Click()
{
    ErrorTrap trap(m_desktop, std::string(kSaveTextLocation));
    const std::string path = askSavePath(trap, 106);
    trap.mark(116);
    if (path.empty())
        return;
    if (!mayOverwrite(trap, m_desktop, m_files, path, 118))
        return;
    trap.run(126, [&] { m_desktop.setPointer(Pointer::Busy); });
    trap.run(128, [&] { SaveListviewProperlySpaced(m_desktop, m_results, path, m_files); });
    trap.run(130, [&] { m_desktop.setPointer(Pointer::Arrow); });
}

void ExportCommands::PushButton2_Click()
{
    ErrorTrap trap(m_desktop, std::string(kSaveCommaLocation));
    const std::string path = askSavePath(trap, 108);
    trap.mark(118);
    if (path.empty())
        return;
    trap.run(120, [&] { m_desktop.setPointer(Pointer::Busy); });
    trap.run(122, [&] { SaveListviewAsCommaDelimToFile(m_desktop, m_results, path, m_files); });
    trap.run(124, [&] { m_desktop.setPointer(Pointer::Arrow); });
}

void ExportCommands::PushButton8_Click()
{
    ErrorTrap trap(m_desktop, std::string(kCopyLocation));
    // Whatever failed (the list changed under the copy, a clipboard that
    // stayed busy) has been reported, and the results are not on the
    // clipboard: they are not said to be.
    if (!trap.run(106, [&] { CopyListToClipboard(m_desktop, m_results); }))
        return;
    trap.run(108, [&] { m_desktop.information(std::string(kClipboardConfirmation)); });
}

} // namespace qv
