/*
 * Parses the view verb's arguments and reads the output directory from the settings file without
 * any other start-up. Both report failure by filling an optional reason text rather than raising.
 */
#include "app/viewverb.h"

#include "app/settingsnames.h"
#include "base/inifile.h"

#include <QDir>
#include <QFileInfo>

namespace tw::app {

std::optional<ViewArgs> parseViewArgs(const QStringList &args, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<ViewArgs> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    ViewArgs a;
    for (const QString &arg : args) {
        // A lone "-" is not treated as an option and becomes the path; an empty argument list
        // leaves the path empty.
        if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            return fail(QStringLiteral("unknown view option: ") + arg);
        if (arg.isEmpty())
            return fail(QStringLiteral("an empty path"));
        if (!a.path.isEmpty())
            return fail(QStringLiteral("view takes one path: a package, a prepared report or a directory"));
        a.path = arg;
    }
    return a;
}

QString viewUsageText()
{
    return QStringLiteral("  view [PATH]  open the viewer window on a package, a prepared report or a directory\n"
                          "               of packages; without PATH on the output directory of the settings\n");
}

QString outputDirFromSettings(const QString &programDir, QString *why)
{
    const QString file = QDir(programDir).filePath(settings::fileName());
    if (!QFileInfo::exists(file)) {
        if (why)
            *why = QStringLiteral("Не найден или нет доступа к файлу настроек (%1)").arg(file);
        return QString();
    }
    const QString dir = IniFile(file).readString(settings::sectionSettings(), settings::keyOutputDir(), QString());
    // An existing file without the key also gives an empty result, with its own reason.
    if (dir.isEmpty() && why)
        *why = QStringLiteral("Не определен параметр 'КаталогОтчетов'");
    return dir;
}

} // namespace tw::app
