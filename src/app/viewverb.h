#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tw::app {

// tarnwell view [PATH]
struct ViewArgs {
    QString path; // empty: the output directory of the settings
};

// Nothing (and the reason) for an option or more than one path.
std::optional<ViewArgs> parseViewArgs(const QStringList &args, QString *error = nullptr);
QString viewUsageText();

// The output directory (КаталогОтчетов) of the settings file in the program directory,
// read without starting up: no log directory, no database. Empty and the reason in *why
// when the file or the value is missing.
QString outputDirFromSettings(const QString &programDir, QString *why = nullptr);

} // namespace tw::app
