#include "app/packagemaker.h"

#include "app/exportwork.h"
#include "base/codepage.h"
#include "base/linelist.h"
#include "db/query.h"

namespace tw::app {

namespace {

// What the parameter table is given for a column: dates as the column's own text (the value
// alone no longer tells a date from a number), everything else as its value.
Variant tableValue(const db::Field &f)
{
    if (f.isNull())
        return Variant::null();
    if (db::isDateTimeType(f.dataType()))
        return Variant(f.asString());
    return f.asVariant();
}

} // namespace

PackageRow PackageRow::fromQuery(const db::Query &query)
{
    PackageRow row;
    const int n = query.fieldCount();
    row.columns.reserve(n);
    for (int i = 0; i < n; ++i) {
        const db::Field &f = query.field(i);
        row.columns.append({f.isNull(), f.asString(), tableValue(f)});
    }
    return row;
}

PackageColumns PackageColumns::fromNames(const QStringList &names)
{
    PackageColumns c;
    c.names = names;
    for (const QString &name : names) {
        c.prefixes.append(exporttext::columnPrefix(name));
        c.paramNames.append(exporttext::parameterName(name));
    }
    return c;
}

PackageMaker::PackageMaker(ReportFactory &factory) : m_components(factory)
{
    m_components.CUST().SetDataSet(&m_vt);
}

PackageMaker::~PackageMaker() = default;

ReportFacade &PackageMaker::prefixReport(const QString &prefix)
{
    WindowComponents::Component *c = m_components.FindComponent(prefix);
    if (!c)
        throw Error(QStringLiteral("Не найден отчет '") + prefix + QStringLiteral("'"));
    if (!c->report)
        throw Error(QStringLiteral("Префикс колонок '") + prefix
                    + QStringLiteral("' совпадает с именем компонента главного окна (")
                    + c->name + QStringLiteral("), который не является отчетом"));
    return *c->report;
}

ReportFacade *PackageMaker::loadTemplates(const QStringList &prefixes,
                                          const std::function<QString(const QString &)> &templatePath)
{
    ReportFacade *lastCreated = nullptr;
    for (const QString &prefix : prefixes) {
        if (WindowComponents::Component *c = m_components.FindComponent(prefix)) {
            prefixReport(c->name); // refuses a part of the window that is not a report
            continue;
        }
        ReportFacade &report = m_components.createReport(prefix);
        try {
            report.LoadFromFile(templatePath(prefix), true);
        } catch (...) {
            // Left in place, the empty report would be found by name and used by later runs.
            m_components.freeReport(&report);
            throw;
        }
        lastCreated = &report;
    }
    return lastCreated;
}

void PackageMaker::prepare(ReportFacade &report)
{
    m_preparing = &report;
    m_preparationStopped = false;
    struct Done {
        ReportFacade *&preparing;
        ~Done() { preparing = nullptr; }
    } done{m_preparing};
    report.PrepareReport(true);
    // The pages of a report ended early are incomplete: the document is not written.
    if (m_preparationStopped)
        throw Error(preparationStoppedText());
}

void PackageMaker::stopPreparation()
{
    if (m_preparing && !m_preparationStopped) {
        m_preparationStopped = true;
        m_preparing->Terminate();
    }
}

QByteArray PackageMaker::makePackage(const PackageColumns &cols, const PackageRow &row, const QString &packageHeader,
                                     const QString &scratchPath)
{
    using namespace exporttext;
    const int columns = cols.count();
    const QString lastPrefix = columns > 0 ? cols.prefixes.back() : QString();
    m_currentPrefix = lastPrefix;

    LineList package;
    package.setEncoding(TextEncoding::Utf8);
    package.add(packageDeclaration());
    package.add(packageHeader);

    for (int i = 0; i < columns; ++i) {
        m_currentPrefix = cols.prefixes[i];
        const QString &prefix = cols.prefixes[i];
        if (cols.prefixes.indexOf(prefix) < i || row.columns[i].isNull)
            continue;
        DocumentParameters parameters;
        QString attributes;
        for (int k = i; k < columns; ++k) {
            if (cols.prefixes[k] != prefix)
                continue;
            parameters.append({cols.paramNames[k], row.columns[k].value});
            attributes += documentAttribute(cols.paramNames[k], row.columns[k].text);
        }
        fillDocumentRow(m_vt, parameters);
        package.add(documentStartTag(prefix, attributes));

        ReportFacade &report = prefixReport(prefix);
        report.setSilentModeReThrow();
        prepare(report);
        package.add(preparedReportPiece(report.writePreparedScratch(scratchPath)));
        package.add(QStringLiteral("</document>"));
    }
    m_currentPrefix = lastPrefix;
    package.add(QStringLiteral("</xml>"));
    return codepage::encode(package.text(), TextEncoding::Utf8);
}

QString PackageMaker::parameterDump()
{
    QString dump;
    for (int f = 0; f < m_vt.fieldCount(); ++f)
        dump += QStringLiteral(" [") + m_vt.field(f).fieldName() + QStringLiteral("]=") + m_vt.field(f).asString()
                + QLatin1Char(';');
    return dump;
}

} // namespace tw::app
