#pragma once

// The main of a benchmark of widgets: an application on the offscreen platform unless the
// caller chose another, then every benchmark the command line selects.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace verdanix::bench {

/// Runs the selected benchmarks inside a QApplication; `setUp` dresses the application first
/// (the style sheet, the fonts), as the terminal does.
inline int runWidgetBenchmarks(
    int argc, char** argv, const std::function<void(QApplication&)>& setUp = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (setUp)
        setUp(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace verdanix::bench
