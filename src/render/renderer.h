#pragma once
// Prepared reports and packages drawn into PDF, PNG or SVG files.

#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <optional>

namespace tw::render {

enum class OutputKind { Pdf, Png, Svg };

// By the output's extension (.pdf, .png, .svg, in any letter case).
std::optional<OutputKind> outputKindOf(const QString &path);
// A page file of a PNG or SVG output: OUTPUT with "-N" before the extension.
QString pageFileName(const QString &output, int page);

struct RenderOptions {
    QString output;
    double dpi = 150;     // PNG only
    int document = 0;     // only the Nth document of all inputs in order (from 1); 0: all
    int firstPage = 1;    // pages of each document drawn, from 1
    int lastPage = std::numeric_limits<int>::max();
};

struct RenderResult {
    int documents = 0;
    int pages = 0;
    QStringList files; // written, in order
};

// Draws every document of the inputs (files, or directories of package files in name
// order), in order. Files are written under temporary names and renamed once all is
// drawn: on an Error (an input that cannot be read, an output that cannot be written)
// nothing is left behind. Warnings (an object not drawn, a picture that does not decode)
// go to `warn` and do not stop the drawing.
RenderResult renderDocuments(const QStringList &inputs, const RenderOptions &options,
                             const std::function<void(const QString &)> &warn);

} // namespace tw::render
