/*
 * Keeps the main window's components: a host container named Form1, the CUST dataset it owns,
 * name-only parts and the reports the factory makes. Every name passes checkName before it is
 * added, so names stay unique without regard to case. Reports are held by unique_ptr in the same
 * list that FindComponent and freeReport search. The default writePreparedScratch of ReportFacade
 * is defined here as well.
 */
#include "app/reportfacade.h"

#include "report/data/datasets.h"
#include "report/model/objectmodel.h"

#include <QFile>
#include <QTemporaryFile>

namespace tw::app {

QByteArray ReportFacade::writePreparedScratch(const QString &FileName)
{
    // With no name the bytes still come from a file: a QTemporaryFile supplies a name, the
    // recursive call saves to it and reads it back, and the file is removed when scratch goes out
    // of scope after the bytes are returned.
    if (FileName.isEmpty()) {
        QTemporaryFile scratch;
        if (!scratch.open())
            throw EInOutError(QStringLiteral("Cannot create a temporary file. %1").arg(scratch.errorString()));
        return writePreparedScratch(scratch.fileName());
    }
    savePreparedToFile(FileName);
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    return file.readAll();
}

bool isValidComponentName(const QString &name)
{
    // The same rule as the report's own component names.
    return isValidIdent(name);
}

namespace {

// The main window as the container of the components templates may name.
class WindowHost : public ::tw::Component {
public:
    WindowHost() { SetName(QStringLiteral("Form1")); }
    ContainerKind containerKind() const override { return ContainerKind::Host; }
};

} // namespace

WindowComponents::WindowComponents(ReportFactory &factory) : m_factory(factory), m_host(std::make_unique<WindowHost>())
{
    frxRegisterClasses();
    m_cust = new TfrxDBDataset(m_host.get());
    m_cust->SetName(QStringLiteral("CUST"));
    m_cust->SetUserName(QStringLiteral("CUST"));
    m_cust->CloseDataSource = false;
    m_cust->BCDToCurrency = false;
    // CUST is also listed as a name-only part, so no later report or part can take the dataset's
    // name, in any case.
    static const char *const parts[] = {
        "Label3", "cb_tip", "Label4", "Date1", "Label7", "Date2", "Button2", "ProgressBar1",
        "Label1", "Memo1", "good_log", "err_log", "vt", "CUST", "ADOCommand1",
        "frxADOComponents1", "Ac_sqlfile", "Ac_sqltext", "Ac_sqlrep",
    };
    for (const char *p : parts)
        addComponent(QString::fromLatin1(p));
    createReport(QStringLiteral("frxReport1"));
}

WindowComponents::~WindowComponents()
{
    // The reports first: their report objects leave the window's container as they go.
    m_components.clear();
}

void WindowComponents::checkName(const QString &name) const
{
    // An empty name skips both checks, so several unnamed components may exist; a clash is found
    // without regard to case, e.g. "label3" against "Label3".
    if (name.isEmpty())
        return;
    if (!isValidComponentName(name))
        throw EComponentError(QStringLiteral("''%1'' is not a valid component name").arg(name));
    for (const Component &c : m_components)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(name));
}

ReportFacade &WindowComponents::createReport(const QString &name)
{
    // The name is checked before the factory is called, so a rejected name makes no report. The
    // returned reference points at the heap object, which stays put when the vector grows, and
    // lasts until freeReport or the window's destruction.
    checkName(name);
    Component c{name, m_factory.createReport()};
    if (!c.report)
        throw Error(QStringLiteral("the report factory made no report"));
    c.report->setOwner(m_host.get());
    m_components.push_back(std::move(c));
    return *m_components.back().report;
}

void WindowComponents::addComponent(const QString &name)
{
    checkName(name);
    m_components.push_back(Component{name, nullptr});
}

WindowComponents::Component *WindowComponents::FindComponent(const QString &name)
{
    // The returned pointer goes into the vector and is invalidated by any later add or removal.
    if (name.isEmpty())
        return nullptr;
    for (Component &c : m_components)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

void WindowComponents::freeReport(ReportFacade *report)
{
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
        // Erasing destroys the unique_ptr and with it the report; a pointer that is not found
        // changes nothing.
        if (it->report.get() == report) {
            m_components.erase(it);
            return;
        }
    }
}

QStringList WindowComponents::componentNames() const
{
    QStringList names;
    for (const Component &c : m_components)
        names.append(c.name);
    return names;
}

} // namespace tw::app
