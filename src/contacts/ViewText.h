#pragma once

#include "contacts/ContactStore.h"
#include "contacts/ContactView.h"
#include "contacts/PhoneNormaliser.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qv::contacts {

// The texts of a view's rows: the table's cells and titles, the files the
// Format window saves (the companion's bytes: see ContactOutput.h) and the
// tab-separated text it copies. Callable on any thread while the store does
// not change. files[i] is the name of the store's file number i.

// The save formats: csv, csv for spreadsheets (a mark and guarded fields),
// JSON Lines, one number per line, and the rewrite's change log (which its
// own writer writes: appendSaveHead and appendSaveRows write nothing of it).
enum class SaveFormat { Csv, ExcelCsv, Jsonl, Lines, Changes };

// A column's title, "" for none.
const char* viewColumnTitle(int column);

// A cell's text ("" in the columns of the rewrite's review). The Number column of a row whose number could not be read
// holds the number as written; the File column the file's whole name.
std::string viewCellText(const ContactStore& store, const std::vector<std::string>* files, std::uint32_t row,
    int column, NumberFormat format);

// A save's start (mark and header, as the format has them), then its rows,
// numbers of the lines format in numberFormat.
void appendSaveHead(std::string& out, SaveFormat format);
void appendSaveRows(std::string& out, const ContactStore& store, const std::vector<std::string>& files,
    std::span<const std::uint32_t> rows, SaveFormat format, NumberFormat numberFormat);

// A cell's text as a table shows it (its own columns, and those viewCellText
// leaves empty).
using CellText = std::function<std::string(std::uint32_t row, int column)>;

// Tab-separated text of the rows in the columns given, with a header line,
// each text field guarded for spreadsheets. Cells come from viewCellText, or
// from cells when given. Throws ReadingStopped once stop turns true; counts
// the rows done into done.
std::string tabText(const ContactStore& store, const std::vector<std::string>& files,
    const std::vector<std::uint32_t>& rows, const std::vector<int>& columns, NumberFormat numberFormat,
    const std::atomic<bool>* stop = nullptr, std::atomic<std::size_t>* done = nullptr, const CellText& cells = {});

} // namespace qv::contacts
