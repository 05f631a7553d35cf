#include "ui/sort_list_logic.h"

#include <climits>

#include "ui/graph_layout_logic.h"

namespace {

// The texts are read into 100-byte buffers: at most 99 characters count.
std::string Clip(const std::string& s) { return s.size() > 99 ? s.substr(0, 99) : s; }

// Decimal conversion as the C library's atoi does it (leading blanks, a
// sign, digits up to the first other character, 0 when there is none), but
// saturating at the int range instead of overflowing.
long long ToInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > INT_MAX) {
            v = static_cast<long long>(INT_MAX) + 1;  // keeps growing no further
        }
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return v;
}

}  // namespace

bool IsNumber(const std::string& text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

int CompareItems(const std::string& first, const std::string& second, bool ascending) {
    std::string a = Clip(first), b = Clip(second);
    if (IsNumber(a)) {
        long long x = ToInt(a), y = ToInt(b);
        int r = y < x ? 1 : -1;
        return ascending ? r : -r;
    }
    size_t n = std::min(a.size(), b.size());
    size_t k = 0;
    while (k < n && a[k] == b[k]) ++k;
    if (k == a.size() && k == b.size()) return 0;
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
    const int b = (item.bottom - item.top) / 4;
    if (sorted) t.right -= 3 * b;
    t.left += b;
    t.right -= b;
    out.text = t;
    out.drawText = t.left < t.right;
    if (!sorted) return out;

    const int r = item.right, d = item.bottom;
    if (ascending) {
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
    for (size_t i = 0; i + 1 < stroke.points.size(); ++i) {
        const auto& a = stroke.points[i];
        const auto& b = stroke.points[i + 1];
        ChartLinePixels(a.first, a.second, b.first, b.second,
                        [&](int x, int y) { out.emplace_back(x, y); });
    }
    return out;
}
