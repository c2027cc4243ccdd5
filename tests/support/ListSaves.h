#pragma once

#include "ListFixture.h"
#include "MemoryFiles.h"
#include "ScriptedDesktop.h"
#include "export/AlignedTextExport.h"
#include "export/CommaDelimitedExport.h"

#include <gtest/gtest.h>
#include <string>

namespace qv::test {

// What a window saver writes for the list, as bytes.
template <class Saver> std::string saved(const ListShape& shape, Saver save)
{
    ScriptedDesktop desktop;
    MemoryFiles files;
    MemoryReportList list = makeList(shape);
    save(desktop, list, "/out", files);
    EXPECT_TRUE(desktop.errorReports().empty());
    return files.files["/out"];
}

// The bytes of the main window's "Save Results As Text File" for the list.
inline std::string savedAligned(const ListShape& shape)
{
    return saved(shape, SaveListviewProperlySpaced);
}

// The bytes of the main window's "Save As Comma Delimited" for the list.
inline std::string savedComma(const ListShape& shape)
{
    return saved(shape, SaveListviewAsCommaDelimToFile);
}

} // namespace qv::test
