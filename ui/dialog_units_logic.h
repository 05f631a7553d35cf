// Dialog units to pixels. The windows are laid out in the dialog units of
// their templates; one horizontal unit is a quarter and one vertical unit an
// eighth of the dialog font's base size. For the 9-point dialog font at 96
// dots per inch that is 7 by 15 pixels.
#pragma once

struct DialogRect {
    int x = 0, y = 0, width = 0, height = 0;
};

constexpr int kDialogBaseX = 7;
constexpr int kDialogBaseY = 15;

// Rounded to nearest, halves away from zero, as the platform's mapping does.
constexpr int DluToPixelsX(int dlu) {
    return dlu >= 0 ? (dlu * kDialogBaseX * 2 + 4) / 8 : -((-dlu * kDialogBaseX * 2 + 4) / 8);
}
constexpr int DluToPixelsY(int dlu) {
    return dlu >= 0 ? (dlu * kDialogBaseY * 2 + 8) / 16 : -((-dlu * kDialogBaseY * 2 + 8) / 16);
}

// A rectangle of the template (position and size in dialog units) in pixels;
// the corners are mapped, so adjacent controls stay adjacent.
constexpr DialogRect MapDialogRect(int x, int y, int w, int h) {
    return DialogRect{DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(x + w) - DluToPixelsX(x),
                      DluToPixelsY(y + h) - DluToPixelsY(y)};
}

// The charts sit over the frames 1004 and 1005 of the main window and carry
// a static edge (1 pixel) and a client edge (2 pixels) on every side.
constexpr int kChartEdge = 3;
constexpr DialogRect kSpeedChartRect = MapDialogRect(12, 12, 164, 84);
constexpr DialogRect kMemChartRect = MapDialogRect(190, 13, 162, 82);
constexpr int kSpeedChartClientWidth = kSpeedChartRect.width - 2 * kChartEdge;
constexpr int kSpeedChartClientHeight = kSpeedChartRect.height - 2 * kChartEdge;
constexpr int kMemChartClientWidth = kMemChartRect.width - 2 * kChartEdge;
constexpr int kMemChartClientHeight = kMemChartRect.height - 2 * kChartEdge;

// The progress window: the message window's 248 x 57 units, made taller for
// its bar, the algorithm and time line and the Cancel button.
constexpr int kProgressWindowHeight = 88;
