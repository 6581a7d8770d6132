/*
 * Ties the band engine to its host and to the script. A single process-messages handler is
 * installed globally and also serves as the script interpreter's run check. TfrxCustomEngine's run
 * fields are published as script properties. Page numbers, anchors and stopping go through the
 * report's preview pages and script, and aggregates go through an owned list.
 */
#include "report/bandengine/engine.h"

#include "report/bandengine/aggregates.h"
#include "report/prepared/previewpages.h"
#include "report/model/report.h"
#include "script/interpreter.h"


namespace tw {

namespace {

// A function-local static holds the one handler, which both frxSetProcessMessages and
// frxProcessMessages use.
std::function<void()> &processMessagesHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

// The run check calls frxProcessMessages, which reads the stored handler only when it runs, so
// installing the check before storing the handler is harmless. An empty handler clears both.
void frxSetProcessMessages(std::function<void()> handler)
{
    // A script that loops inside an event never reaches the engine's progress points:
    // it gets the same chance to see a stop from its loops.
    if (handler)
        fsSetRunCheck([] { frxProcessMessages(); });
    else
        fsSetRunCheck({});
    processMessagesHandler() = std::move(handler);
}

void frxProcessMessages()
{
    if (const auto &h = processMessagesHandler())
        h();
}

TW_DEFINE_CLASS(TfrxCustomEngine, nullptr)
{
    using E = TfrxCustomEngine;
    // Each field gets a getter and a setter lambda so scripts can read and write it. Afterwards
    // StartDate and StartTime are relabelled as TDateTime, although they are stored as doubles.
    ClassBuilder<E>(info)
        .integer(QStringLiteral("CurColumn"), [](const E *e) { return e->CurColumn; }, [](E *e, int v) { e->CurColumn = v; })
        .integer(QStringLiteral("CurVColumn"), [](const E *e) { return e->CurVColumn; }, [](E *e, int v) { e->CurVColumn = v; })
        .floating(QStringLiteral("CurX"), [](const E *e) { return e->CurX; }, [](E *e, double v) { e->CurX = v; })
        .floating(QStringLiteral("CurY"), [](const E *e) { return e->CurY; }, [](E *e, double v) { e->CurY = v; })
        .boolean(QStringLiteral("DoublePass"), [](const E *e) { return e->DoublePass; }, [](E *e, bool v) { e->DoublePass = v; })
        .boolean(QStringLiteral("FinalPass"), [](const E *e) { return e->FinalPass; }, [](E *e, bool v) { e->FinalPass = v; })
        .floating(QStringLiteral("PageHeight"), [](const E *e) { return e->PageHeight; }, [](E *e, double v) { e->PageHeight = v; })
        .floating(QStringLiteral("PageWidth"), [](const E *e) { return e->PageWidth; }, [](E *e, double v) { e->PageWidth = v; })
        .floating(QStringLiteral("StartDate"), [](const E *e) { return e->StartDate; }, [](E *e, double v) { e->StartDate = v; })
        .floating(QStringLiteral("StartTime"), [](const E *e) { return e->StartTime; }, [](E *e, double v) { e->StartTime = v; })
        .integer(QStringLiteral("TotalPages"), [](const E *e) { return e->TotalPages; }, [](E *e, int v) { e->TotalPages = v; })
        .boolean(QStringLiteral("SecondScriptCall"), [](const E *e) { return e->SecondScriptCall; },
                 [](E *e, bool v) { e->SecondScriptCall = v; });
    // Published types of the script's view: dates are TDateTime values.
    for (PropInfo &p : info.ownProperties)
        if (p.name == QLatin1String("StartDate") || p.name == QLatin1String("StartTime"))
            p.typeName = QStringLiteral("TDateTime");
}

// TfrxEngine inherits TfrxCustomEngine's published properties and adds none of its own.
TW_DEFINE_CLASS(TfrxEngine, &TfrxCustomEngine::staticClassInfo()) {}

// The aggregate list is created with the report and owned by the engine for its whole lifetime.
TfrxCustomEngine::TfrxCustomEngine(TfrxReport *report)
    : m_report(report), m_aggregates(std::make_unique<TfrxAggregateList>(report))
{
}

TfrxCustomEngine::~TfrxCustomEngine() = default;

void TfrxCustomEngine::SetCurBand(TfrxBand *band)
{
    m_curBand = band;
}

// The current band and CurVColumn are added, so the list can pick the item of the band and column
// being printed.
Variant TfrxCustomEngine::GetAggregateValue(const QString &name, const QString &expression, TfrxBand *band, int flags)
{
    return m_aggregates->GetValue(CurBand(), CurVColumn, name, expression, band, flags);
}

TfrxCustomPreviewPages *TfrxCustomEngine::PreviewPages() const
{
    return m_report ? m_report->PreviewPages() : nullptr;
}

int TfrxCustomEngine::LogicalPageNumber()
{
    TfrxCustomPreviewPages *p = PreviewPages();
    // Without preview pages, with CurPage negative or with no pages yet, this falls back to 1.
    // LogicalTotalPages falls back to 0 instead.
    return p && p->CurPage >= 0 && p->Count() > 0 ? p->GetLogicalPageNo() : 1;
}

int TfrxCustomEngine::LogicalTotalPages()
{
    TfrxCustomPreviewPages *p = PreviewPages();
    return p && p->CurPage >= 0 && p->Count() > 0 ? p->GetLogicalTotalPages() : 0;
}

int TfrxCustomEngine::PreparedPageNumber()
{
    TfrxCustomPreviewPages *p = PreviewPages();
    // CurPage counts from zero, so CurPage 2 gives page 3.
    return p && p->CurPage >= 0 && p->Count() > 0 ? p->CurPage + 1 : 1;
}

void TfrxCustomEngine::ShowBandByName(const QString &name)
{
    if (m_report)
        ShowBand(dynamic_cast<TfrxBand *>(m_report->FindObject(name)));
}

void TfrxCustomEngine::StopReport()
{
    if (!m_report)
        return;
    // The Terminated flag alone would not end a script stuck inside an event, so the script is
    // terminated as well.
    m_report->Terminated = true;
    if (TfsScript *s = m_report->Script())
        s->Terminate();
}

void TfrxCustomEngine::AddAnchor(const QString &text)
{
    // Anchors exist only on TfrxPreviewPages. With other kinds this does nothing, and
    // GetAnchorPage returns -1.
    if (auto *p = dynamic_cast<TfrxPreviewPages *>(PreviewPages()))
        p->AddAnchor(text);
}

int TfrxCustomEngine::GetAnchorPage(const QString &text)
{
    auto *p = dynamic_cast<TfrxPreviewPages *>(PreviewPages());
    return p ? p->GetAnchorPage(text) : -1;
}

} // namespace tw
