#pragma once
// What the renderer reads: prepared-report files, and package files whose `document`
// elements each hold a prepared report.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace tw::render {

struct SourceDocument {
    QString file;  // the file it came from
    int number = 1; // its place in that file, from 1
    QVector<QPair<QString, QString>> attributes; // of the package's document element
    QByteArray prepared; // the prepared report, an XML document of its own
    // A prepared-report file is not read into `prepared`: it is read from the file as its
    // pages are needed, so a long report is never held whole.
    bool wholeFile = false;

    // The prepared report's bytes, read from the file when it is the whole file.
    QByteArray bytes() const;

    // A name for it in an outline or a list: the attribute values, or the file's name.
    QString title() const;
};

// The files the inputs stand for: a file as it is, a directory as its package files (*.xml)
// in name order. Error naming the input when one is neither or cannot be listed.
QStringList expandInputs(const QStringList &inputs);

// The documents of one file in order: one for a prepared report, one per document element
// of a package. Error with the file's name and the reason when it cannot be read or is
// neither (a truncated package, a package without documents).
QVector<SourceDocument> readDocuments(const QString &file);

} // namespace tw::render
