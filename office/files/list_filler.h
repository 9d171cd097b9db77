// The list of the file management view as data: its columns and rows, each
// row's texts made from one record by the file's column table, and the rule
// by which a sorted list orders its rows.
//
// Contract:
//  - A row remembers where its record lives (its engine address) and the bytes
//    of its record's list key, so that Edit and Delete reach exactly the record
//    the row was made from, whatever its texts hold.
//  - SortRows orders rows by their first cell compared without regard to case
//    (ASCII letters folded to lower case, other bytes compared as unsigned
//    values); rows with equal first cells come last-read first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "office/files/file_tables.h"
#include "office/files/record_editor.h"

namespace trk::office::files {

struct ListColumn {
  std::string caption;
  int width = 0;
};

struct ListRow {
  std::vector<std::string> cells;
  uint32_t address = 0;  // 0 for the rows of a single-record file
  std::string key;       // the record's list key bytes
};

struct ListContent {
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
};

// The columns a keyed file's list has under these features.
std::vector<ListColumn> ColumnsOf(const FileView& view, FeatureContext context);
// The cells of one record's row.
std::vector<std::string> CellsOf(const FileView& view, FeatureContext context, std::span<const uint8_t> record);
// The rows of Config or SysDefs, one per field (set of lines).
std::vector<ListRow> SingleRecordRows(const FileView& view, std::span<const uint8_t> record);

// True when a goes before b: a's first cell is less than b's without regard to case.
bool CellLess(const std::string& a, const std::string& b);
// `rows` in reading order in, sorted rows out.
void SortRows(std::vector<ListRow>& rows);

}  // namespace trk::office::files
