// CAppSettings: what the desktop application remembers between its starts,
// in its own settings (QSettings, organisation and application "Velmark":
// ~/.config/Velmark/Velmark.conf): the wizard's values as last finished,
// and the folder of the last chart or list saved. A test's own settings
// still live in its files; these only spare the user typing the same values
// again.
#pragma once

#include <QString>

#include "harness/bench_params.h"
#include "ui/wizard_logic.h"

class CAppSettings {
public:
    // The wizard's values of the last Finish: the selection, page two's
    // members and page three's choice.
    static void SaveWizard(const BenchParams& params, const PageThreeValues& runOptions);
    // Lays what was saved over params and runOptions; what is missing or not
    // of its type keeps its value (the wizard's checks judge the rest). The
    // generated files are never taken: a test with generated data follows a
    // Settings command of the same run.
    static void LoadWizard(BenchParams& params, PageThreeValues& runOptions);

    // Where the last chart or list was saved; the home folder at first.
    static QString ExportFolder();
    static void SetExportFolder(const QString& folder);
};
