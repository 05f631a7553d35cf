/*
 * Holds the list's rules as plain functions on strings and integers. CompareItems clips both
 * texts, lets the first decide between numeric and byte-wise comparison, and gives SortRows its
 * answers; SortState supplies the direction. FitColumns picks one of three cases by the room
 * available and has Apportion split the surplus or shortage to the exact pixel. The header
 * functions turn an item's rectangle into a text area and arrow strokes, which StrokePixels breaks
 * into pixels.
 */
#include "ui/sort_list_logic.h"

#include <algorithm>

#include "ui/graph_layout_logic.h"

namespace {

// The texts are read into 100-byte buffers: at most 99 characters count.
std::string Clip(const std::string& s) { return s.size() > 99 ? s.substr(0, 99) : s; }

// Decimal conversion as the C library's atof does it for plain decimals
// (leading blanks, a sign, digits with at most one decimal point, up to the
// first other character, 0 when there is none); no exponent, no hex, no inf.
double ToNumber(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    // Texts that pass IsNumber have no sign, but the second text of a comparison comes here
    // untested and may have one.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    double v = 0, scale = 1;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && !point) {
            point = true;
        } else if (s[i] >= '0' && s[i] <= '9') {
            // For "38.527" the whole part builds up to 38, then scale falls to 0.1, 0.01 and 0.001
            // to add 5, 2 and 7. A second point ends the number, so "12.5.3" reads as 12.5.
            if (point) {
                scale /= 10;
                v += (s[i] - '0') * scale;
            } else {
                v = v * 10 + (s[i] - '0');
            }
        } else {
            break;
        }
    }
    return negative ? -v : v;
}

}  // namespace

bool IsNumber(const std::string& text) {
    int points = 0;
    for (char c : text) {
        // Only the first point is skipped; a second falls through to the digit test and fails
        // there. A sign or blank fails too, so "-5" is compared as text.
        if (c == '.' && ++points == 1) continue;
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int CompareItems(const std::string& first, const std::string& second, bool ascending) {
    std::string a = Clip(first), b = Clip(second);
    if (IsNumber(a)) {
        const double x = ToNumber(a), y = ToNumber(b);
        // "9" against "10" gives -1 ascending. A second text such as "abc" converts to 0, so "5"
        // against it gives 1. Equal numbers give 1 when descending, so SortRows then takes the
        // later row first.
        int r = y < x ? 1 : -1;
        return ascending ? r : -r;
    }
    size_t n = std::min(a.size(), b.size());
    size_t k = 0;
    while (k < n && a[k] == b[k]) ++k;
    // Texts that differ only after their 99th byte count as equal here.
    if (k == a.size() && k == b.size()) return 0;
    // The end of the shorter text reads as 0, so "AB" goes before "ABC" when ascending. The
    // unsigned cast puts bytes above 127 after ASCII.
    unsigned char ca = k < a.size() ? static_cast<unsigned char>(a[k]) : 0;
    unsigned char cb = k < b.size() ? static_cast<unsigned char>(b[k]) : 0;
    bool less = ca < cb;
    if (ascending) return less ? -1 : 1;
    return less ? 1 : -1;
}

void SortState::OnColumnClick(int column) {
    if (column != m_sortColumn)
        m_bAscending = 1;
    else
        m_bAscending = !m_bAscending;
    m_sortColumn = column;
}

namespace {

// amount split in proportion to weight, each share at most its cap (a cap
// below 0: none), by largest remainders so that the shares add up exactly.
// amount must not exceed the sum of the caps.
std::vector<long long> Apportion(long long amount, const std::vector<long long>& weight,
                                 const std::vector<long long>& cap) {
    const size_t n = weight.size();
    std::vector<long long> share(n, 0);
    long long total = 0;
    for (long long w : weight) total += w;
    if (n == 0 || amount <= 0 || total <= 0) return share;
    std::vector<std::pair<long long, size_t>> remainder;
    long long given = 0;
    for (size_t i = 0; i < n; ++i) {
        // Amount 10 over weights 3, 3, 1 gives 4, 4, 1 with remainders 2, 2, 3; the one left over
        // goes to the third, making 4, 4, 2.
        share[i] = amount * weight[i] / total;
        if (cap[i] >= 0) share[i] = std::min(share[i], cap[i]);
        given += share[i];
        remainder.emplace_back(amount * weight[i] % total, i);
    }
    // Stable, so equal remainders favour the column further left.
    std::stable_sort(remainder.begin(), remainder.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    while (given < amount) {
        bool moved = false;
        for (const auto& [rest, i] : remainder) {
            if (given == amount) break;
            if (cap[i] >= 0 && share[i] >= cap[i]) continue;
            ++share[i];
            ++given;
            moved = true;
        }
        // A round in which every share is at its cap moves nothing; without this exit the loop
        // would not end.
        if (!moved) break;
    }
    return share;
}

}  // namespace

std::vector<int> FitColumns(const std::vector<int>& wanted, const std::vector<int>& least, int available) {
    const size_t n = wanted.size();
    std::vector<long long> want(n), low(n);
    long long wantSum = 0, lowSum = 0;
    for (size_t i = 0; i < n; ++i) {
        want[i] = std::max(wanted[i], 1);
        // want is raised to at least 1 first, since clamp needs its lower bound not to exceed the
        // upper one.
        low[i] = std::clamp<long long>(i < least.size() ? least[i] : 1, 1, want[i]);
        wantSum += want[i];
        lowSum += low[i];
    }
    const long long room = std::max(available, 0);
    std::vector<long long> width = want;
    if (wantSum <= room) {
        const auto more = Apportion(room - wantSum, want, std::vector<long long>(n, -1));
        for (size_t i = 0; i < n; ++i) width[i] += more[i];
    } else if (lowSum <= room) {
        std::vector<long long> give(n);
        for (size_t i = 0; i < n; ++i) give[i] = want[i] - low[i];
        // Wanted {100, 60}, least {40, 50} and 130 pixels: 30 must go, the columns can give 60 and
        // 10, and they lose 26 and 4, leaving 74 and 56.
        const auto less = Apportion(wantSum - room, give, give);
        for (size_t i = 0; i < n; ++i) width[i] -= less[i];
    } else {
        std::vector<long long> give(n);
        for (size_t i = 0; i < n; ++i) give[i] = low[i] - 1;
        // The second term is all the columns can give while keeping 1 pixel each. With fewer
        // pixels than columns, the widths therefore add up to the column count and not to the
        // room.
        const auto less = Apportion(std::min(lowSum - room, lowSum - static_cast<long long>(n)), give, give);
        for (size_t i = 0; i < n; ++i) width[i] = low[i] - less[i];
    }
    return std::vector<int>(width.begin(), width.end());
}

std::uint32_t RowBackground(int displayIndex) {
    return (displayIndex & 1) ? 0xe6e6e6u : 0xffffffu;
}

std::uint32_t RowTextColor(int) { return 0x000000u; }

HeaderItemLayout LayoutHeaderItem(const HeaderRect& item, bool pressed, bool sorted,
                                  bool ascending) {
    HeaderItemLayout out;
    HeaderRect t = item;
    if (pressed) {
        t.left += 1;
        t.top += 2;
        t.right += 1;
    }
    // A quarter of the height is the unit for margins and arrow. A sorted item from 0 to 100, 20
    // high, has b = 5 and its text between 5 and 80.
    const int b = (item.bottom - item.top) / 4;
    if (sorted) t.right -= 3 * b;
    t.left += b;
    t.right -= b;
    out.text = t;
    out.drawText = t.left < t.right;
    if (!sorted) return out;

    // The arrow is placed from item, not from the shifted t, so pressing moves only the text.
    const int r = item.right, d = item.bottom;
    if (ascending) {
        // With right 100, bottom 20 and b = 5, the highlight runs (90,5), (95,14), (83,14) and the
        // shadow (84,14), (90,4): the tip is on top.
        out.arrow.push_back({true, {{r - 2 * b, b}, {r - b, d - b - 1}, {r - 3 * b - 2, d - b - 1}}});
        out.arrow.push_back({false, {{r - 3 * b - 1, d - b - 1}, {r - 2 * b, b - 1}}});
    } else {
        out.arrow.push_back({true, {{r - b - 1, b}, {r - 2 * b - 1, d - b}}});
        out.arrow.push_back({false, {{r - 2 * b - 2, d - b}, {r - 3 * b - 1, b}, {r - b - 1, b}}});
    }
    return out;
}

std::vector<std::pair<int, int>> StrokePixels(const HeaderStroke& stroke) {
    std::vector<std::pair<int, int>> out;
    // Written as i + 1 < size so that an empty stroke doesn't wrap the unsigned count; fewer than
    // two points paint nothing.
    for (size_t i = 0; i + 1 < stroke.points.size(); ++i) {
        const auto& a = stroke.points[i];
        const auto& b = stroke.points[i + 1];
        ChartLinePixels(a.first, a.second, b.first, b.second,
                        [&](int x, int y) { out.emplace_back(x, y); });
    }
    return out;
}
