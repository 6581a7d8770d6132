#pragma once

#include "render/renderer.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace tw::app {

// tarnwell render INPUT... -o OUTPUT [--dpi N] [--document N] [--pages A-B]
struct RenderArgs {
    QStringList inputs;
    render::RenderOptions options;
};

// The verb's arguments; nothing (and the reason) when they make no sense: no input, no -o,
// an output that is not .pdf, .png or .svg, a dpi outside 10 to 2400, a document or page
// number below 1, a page range that ends before it starts.
std::optional<RenderArgs> parseRenderArgs(const QStringList &args, QString *error = nullptr);
QString renderUsageText();

// Draws the inputs into the output: the files written on `out`, warnings and the reason
// of a failure on `err`. 0: written; 1: bad arguments, an input that cannot be read or an
// output that cannot be written (nothing left behind).
int runRenderVerb(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace tw::app
