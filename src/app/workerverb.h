#pragma once

#include "app/reportfacade.h"

#include <QString>

namespace tw::app {

// The worker process of a run with several processes (`tarnwell worker`, started by the
// run, never by hand): it reads its set-up and then rows from its standard input, makes one
// package per row exactly as a serial run does, and answers on its standard output. It
// ends when its input closes, or with its parent. SIGINT ends the package being prepared
// (it fails as a stopped one) and nothing else. Answers the exit code.
int runWorkerVerb(ReportFactory &factory);

} // namespace tw::app
