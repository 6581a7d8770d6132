#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tw::app {

// tarnwell [--home DIR] [verb ...]
struct CommandLine {
    QString home;         // empty: the executable's directory
    QString verb;         // empty: the window
    QStringList verbArgs;
    bool help = false;    // --help or -h: print the usage (of the verb) and do nothing else
};

// The arguments without the program name. Nothing (and the reason) when they make no sense.
std::optional<CommandLine> parseCommandLine(const QStringList &args, QString *error = nullptr);
QString usageText();
// The usage of one verb, headed by the general line; the whole usage for an empty verb.
QString usageText(const QString &verb);

} // namespace tw::app
