#pragma once

#include "app/reportfacade.h"
#include "app/virtualtable.h"
#include "base/variant.h"
#include "report/data/databasecomponents.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace tw::db {
class Query;
}

namespace tw::app {

// One row of the package query: what a package is made of.
struct PackageRow {
    struct Column {
        bool isNull = false;
        QString text;  // the field's text (empty for NULL)
        Variant value; // what the parameter table is given
    };
    QVector<Column> columns;

    // The current row of the query.
    static PackageRow fromQuery(const db::Query &query);
};

// The columns of a run's package query: names, template prefixes and parameter names.
struct PackageColumns {
    QStringList names, prefixes, paramNames;
    static PackageColumns fromNames(const QStringList &names);
    int count() const { return int(names.size()); }
};

// Makes package files: the parameter table CUST reads, the window's report components and
// the templates' default database. The serial run and every worker process use one each,
// so a package is prepared and written the same way wherever it is made.
class PackageMaker {
public:
    explicit PackageMaker(ReportFactory &factory);
    ~PackageMaker();
    PackageMaker(const PackageMaker &) = delete;
    PackageMaker &operator=(const PackageMaker &) = delete;

    TVirtualTable &vt() { return m_vt; }
    WindowComponents &components() { return m_components; }
    TfrxADOComponents &frxADOComponents1() { return m_frxADOComponents1; }

    // The report of a column prefix; raises when the prefix names no report.
    ReportFacade &prefixReport(const QString &prefix);
    // Creates and loads a report for every prefix not yet a component, in column order;
    // `templatePath` gives the file of a prefix. Answers the last report created (null when
    // none), which the run frees at its end.
    ReportFacade *loadTemplates(const QStringList &prefixes, const std::function<QString(const QString &)> &templatePath);

    // Prepares every document of the row: the package file's bytes. `scratchPath` is the
    // prepared-report file each document goes through (empty: none). Raises on any failure;
    // then currentPrefix() names the template that was at work.
    QByteArray makePackage(const PackageColumns &columns, const PackageRow &row, const QString &packageHeader,
                           const QString &scratchPath);
    void setCurrentPrefix(const QString &prefix) { m_currentPrefix = prefix; }
    const QString &currentPrefix() const { return m_currentPrefix; }
    // " [name]=value;" for every field of the parameter table, for a failure's log line.
    QString parameterDump();

    // Ends the report being prepared (a stop request); its package then fails with
    // preparationStoppedText(). Nothing when no report prepares.
    void stopPreparation();

private:
    void prepare(ReportFacade &report);

    TVirtualTable m_vt; // outlives m_components and so CUST
    TfrxADOComponents m_frxADOComponents1;
    WindowComponents m_components;
    QString m_currentPrefix;
    ReportFacade *m_preparing = nullptr; // the report being prepared, if any
    bool m_preparationStopped = false;   // a stop request ended it
};

} // namespace tw::app
