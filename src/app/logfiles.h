#pragma once

#include <QString>

namespace tw::app {

// The two log files in the logs directory.
struct LogFiles {
    QString logsDir;    // without a trailing separator
    QString dateSuffix; // of the start-up day: the error log keeps its name past midnight
    QString shard = {}; // a shard's name ("shard-2-of-3"): a shard's logs are its own

    QString runLogPath() const { return logsDir + QStringLiteral("/Tarnwell") + shardPart() + QStringLiteral(".log.txt"); }
    QString errorLogPath() const
    {
        return logsDir + QStringLiteral("/Tarnwell_") + dateSuffix + shardPart() + QStringLiteral(".error.txt");
    }
    QString shardPart() const { return shard.isEmpty() ? QString() : QLatin1Char('.') + shard; }
};

} // namespace tw::app
