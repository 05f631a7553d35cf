/*
 * Keeps the wizard's values and the last export folder in the application's QSettings store.
 * SaveWizard and LoadWizard work on the same "wizard" group and must agree on the key names: a key
 * changed in one only is silently no longer restored. Loading lays stored values over those the
 * caller passes in, so these serve as the defaults and must be filled in first.
 */
#include "ui/app_settings.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

#include "registry/registry.h"

namespace {

// QSettings cannot be copied; returning the temporary works because C++17 builds it directly in
// the caller's variable.
QSettings Store() { return QSettings(QStringLiteral("Velmark"), QStringLiteral("Velmark")); }

// A missing key and text that is no number both leave ok false, so the caller's value stands: "12"
// is taken, "abc" is not.
void TakeInt(const QSettings& s, const char* key, int& value) {
    bool ok = false;
    const int v = s.value(QString::fromUtf8(key)).toInt(&ok);
    if (ok) value = v;
}

void TakeDouble(const QSettings& s, const char* key, double& value) {
    bool ok = false;
    const double v = s.value(QString::fromUtf8(key)).toDouble(&ok);
    if (ok) value = v;
}

// toBool reports no failure, so the test here is whether the key is present at all.
void TakeBool(const QSettings& s, const char* key, bool& value) {
    const QVariant v = s.value(QString::fromUtf8(key));
    if (v.isValid()) value = v.toBool();
}

void TakeText(const QSettings& s, const char* key, std::string& value) {
    const QVariant v = s.value(QString::fromUtf8(key));
    if (v.isValid()) value = v.toString().toStdString();
}

}  // namespace

void CAppSettings::SaveWizard(const BenchParams& p, const PageThreeValues& run) {
    QSettings s = Store();
    s.beginGroup(QStringLiteral("wizard"));
    // By name: a plugin's id depends on the order the plugins were loaded in.
    QStringList names;
    for (const std::string& name : SelectionNames(p.m_algIds)) names << QString::fromStdString(name);
    s.setValue(QStringLiteral("algorithmNames"), names);
    // The older list of ids would otherwise stay in the store beside the names and grow stale.
    s.remove(QStringLiteral("algorithms"));
    s.setValue(QStringLiteral("random"), p.m_bRandom);
    s.setValue(QStringLiteral("keyNum"), p.m_keyNum);
    s.setValue(QStringLiteral("keyLenMin"), p.m_keyLenMin);
    s.setValue(QStringLiteral("keyLenMax"), p.m_keyLenMax);
    s.setValue(QStringLiteral("freqLenMin"), p.m_freqLenMin);
    s.setValue(QStringLiteral("freqLenMax"), p.m_freqLenMax);
    s.setValue(QStringLiteral("freqRatio"), p.m_freqRatio);
    s.setValue(QStringLiteral("dataLen"), p.m_dataLen);
    s.setValue(QStringLiteral("hitRatio"), p.m_hitRatio);
    s.setValue(QStringLiteral("correct"), p.m_bCorrect);
    s.setValue(QStringLiteral("loopNum"), p.m_loopNum);
    s.setValue(QStringLiteral("keyFile"), QString::fromStdString(p.m_keyFile));
    s.setValue(QStringLiteral("dataFile"), QString::fromStdString(p.m_dataFile));
    s.setValue(QStringLiteral("isolate"), run.m_bIsolate);
    s.setValue(QStringLiteral("timeLimit"), run.m_timeLimitSec);
    s.setValue(QStringLiteral("memLimit"), run.m_memLimitMB);
    s.endGroup();
}

void CAppSettings::LoadWizard(BenchParams& p, PageThreeValues& run) {
    QSettings s = Store();
    s.beginGroup(QStringLiteral("wizard"));
    const QVariant names = s.value(QStringLiteral("algorithmNames"));
    const QVariant ids = s.value(QStringLiteral("algorithms"));
    // Names win when both keys are present; the ids are only a fallback.
    if (names.isValid()) {
        std::vector<std::string> list;
        for (const QString& name : names.toStringList()) list.push_back(name.toStdString());
        p.m_algIds = SelectionFromNames(list);
    } else if (ids.isValid()) {
        // Settings written before the choice was kept by name: built-in ids.
        std::vector<AlgorithmId> algIds;
        for (const QString& text : ids.toString().split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = text.toInt(&ok);
            // Entries that are no number or no built-in id are skipped one by one: "0,x,-1" leaves
            // just 0.
            if (ok && id >= 0 && id < ALG_COUNT) algIds.push_back(id);
        }
        p.m_algIds = algIds;
    }
    TakeBool(s, "random", p.m_bRandom);
    TakeInt(s, "keyNum", p.m_keyNum);
    TakeInt(s, "keyLenMin", p.m_keyLenMin);
    TakeInt(s, "keyLenMax", p.m_keyLenMax);
    TakeInt(s, "freqLenMin", p.m_freqLenMin);
    TakeInt(s, "freqLenMax", p.m_freqLenMax);
    TakeDouble(s, "freqRatio", p.m_freqRatio);
    TakeInt(s, "dataLen", p.m_dataLen);
    TakeDouble(s, "hitRatio", p.m_hitRatio);
    TakeBool(s, "correct", p.m_bCorrect);
    TakeInt(s, "loopNum", p.m_loopNum);
    TakeText(s, "keyFile", p.m_keyFile);
    TakeText(s, "dataFile", p.m_dataFile);
    TakeBool(s, "isolate", run.m_bIsolate);
    TakeInt(s, "timeLimit", run.m_timeLimitSec);
    TakeInt(s, "memLimit", run.m_memLimitMB);
    s.endGroup();
}

QString CAppSettings::ExportFolder() {
    const QString folder = Store().value(QStringLiteral("export/folder")).toString();
    // The empty case needs its own test, because QDir takes an empty path as the current folder,
    // which exists. A folder deleted since the last export falls back to the home folder too.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

// The temporary store writes its change out when it is destroyed at the end of the statement.
void CAppSettings::SetExportFolder(const QString& folder) { Store().setValue(QStringLiteral("export/folder"), folder); }
