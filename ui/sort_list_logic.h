// The result list's rules without a window system: which texts count as
// numbers, how two rows compare, how a column click changes the sort, the
// row colours by display position and the geometry of the header's arrow.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// True when every character is a decimal digit 0 to 9, with at most one
// decimal point among them; true for "". The times, speeds and memory
// figures ("%5.3f") thus sort as numbers like the match counts do: as text,
// 38.527 would follow 250.425.
bool IsNumber(const std::string& text);

// Compares the texts a (first row) and b (second row) of the sorted column.
// Negative: the first row goes first; positive: the second one does.
// Deliberately asymmetric: when a is a number, b is converted without being
// tested (digits with one decimal point, up to the first other character)
// and equal values never compare equal (-1 ascending, 1 descending).
int CompareItems(const std::string& a, const std::string& b, bool ascending);

// Sort column and direction, as both the list and its header keep them.
struct SortState {
    int m_sortColumn = -1;
    int m_bAscending = 1;
    // A new column sorts ascending; the same column again flips the direction.
    void OnColumnClick(int column);
};

// Orders the row indices 0..count-1 with compare(row1, row2), as the list's
// sort service does: a merge sort that keeps row1 first unless compare is
// positive. It stays in bounds for any answers, inconsistent ones included.
template <typename Compare>
std::vector<int> SortRows(int count, Compare compare) {
    std::vector<int> rows, tmp;
    for (int i = 0; i < count; ++i) rows.push_back(i);
    tmp.resize(rows.size());
    for (size_t width = 1; width < rows.size(); width *= 2) {
        for (size_t lo = 0; lo < rows.size(); lo += 2 * width) {
            size_t mid = std::min(lo + width, rows.size());
            size_t hi = std::min(lo + 2 * width, rows.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = compare(rows[i], rows[j]) > 0 ? rows[j++] : rows[i++];
            while (i < mid) tmp[k++] = rows[i++];
            while (j < hi) tmp[k++] = rows[j++];
        }
        rows.swap(tmp);
    }
    return rows;
}

// Column widths that fill available pixels exactly, so that no horizontal
// scroll bar is ever needed (it would hide a row). wanted[i] is what column i
// needs for its header and its widest cell, least[i] what it needs for its
// widest cell alone. Room to spare goes to the columns in proportion to what
// they want; when room is short, headers give way first (they are then
// shown shortened with an ellipsis), down to least, and only then every
// column shrinks in proportion, to no less than 1 pixel.
std::vector<int> FitColumns(const std::vector<int>& wanted, const std::vector<int>& least, int available);

// Row background by display position, 0xRRGGBB: odd rows grey 230, even white.
std::uint32_t RowBackground(int displayIndex);
// Row text colour: black.
std::uint32_t RowTextColor(int displayIndex);

struct HeaderRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const HeaderRect&) const = default;
};

// One pen stroke of the arrow: a polyline drawn with move-to/line-to (the
// last point not painted) in the button highlight or shadow colour.
struct HeaderStroke {
    bool highlight = true;
    std::vector<std::pair<int, int>> points;
};

// The pixels a stroke paints: each segment from its point to the next, the
// segment's end point excluded (so the stroke's last point stays unpainted).
std::vector<std::pair<int, int>> StrokePixels(const HeaderStroke& stroke);

struct HeaderItemLayout {
    HeaderRect text;     // where the text goes
    bool drawText = false;
    std::vector<HeaderStroke> arrow;  // empty unless this item is the sorted column
};

// Layout of one header item with rectangle item: pressed shifts the text,
// the sorted column makes room for the raised arrow at its right end.
HeaderItemLayout LayoutHeaderItem(const HeaderRect& item, bool pressed, bool sorted,
                                  bool ascending);
