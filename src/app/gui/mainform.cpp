/*
 * Builds the fixed-size main window and implements ExportView, so an export run supplied through
 * ExportActions reads the chosen query and period from it and writes the button caption, progress
 * and status back. On a show started by the program, the window fits its outer size to the frame,
 * sets the period from the today provider, clears the stop request and asks for the query list.
 * The two date pickers are kept in order by applyDate1Rule and applyDate2Rule. These run from
 * focus, calendar and Enter events, caught by the window's own event filter and by the
 * application-wide KeyPreview. The button's current caption decides whether a click starts a run,
 * returns to idle ("Ok") or sets the stop request that the run polls through stopRequested.
 */
#include "app/gui/mainform.h"

#include "app/gui/viewerwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace tw::app::gui {

namespace {

// Outer size including the window frame; applyOuterSize subtracts the platform's frame margins
// from it to get the client size.
const int kOuterWidth = 363;
const int kOuterHeight = 157;
// statusIsErrorLink recognises the link state by comparing the label's text colour with exactly
// this value, so the link colour and the check must stay the same constant.
const QColor kLinkColour(255, 0, 0); // the colour value 255: pure red

// exportButtonClick starts a run only while the button shows exactly this text; any other caption
// except "Ok" is treated as a run in progress.
QString exportCaption() { return QStringLiteral("Выгрузить"); }

// Whole days counted from the epoch with a zero fraction: 1899-12-31 gives 1.0 and 1900-01-01
// gives 2.0; earlier dates give negative numbers.
TDateTime toTDateTime(const QDate &date)
{
    // Day 0 is 1899-12-30; the pickers carry no time of day.
    return TDateTime(QDate(1899, 12, 30).daysTo(date));
}

// The locale's short date, always with a four-digit year: a two-digit one would make the
// picker guess the century.
QString shortDateFormat()
{
    // Example: a locale format dd.MM.yy becomes dd.MM.yyyy; a format already holding yyyy is left
    // alone, because yyyy also contains yy and would otherwise grow to eight y's.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// Only meaningful for FocusIn and FocusOut events: the cast assumes a QFocusEvent, and eventFilter
// checks the event type before calling this.
bool focusReallyMoved(const QEvent *event)
{
    // Opening a calendar or switching to another window does not leave the control.
    const auto reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// Plain text so captions are shown literally; adjustSize fits the label to its text now, and later
// text changes need another adjustSize, as setStatusText does.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Each picker opens a calendar popup; the popup's calendarWidget is filtered by the window so the
// period rules also run when a day is picked there.
QDateEdit *makeDateEdit(QWidget *parent, const char *name, int x, int y)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(shortDateFormat());
    edit->setGeometry(x, y, 104, 22);
    return edit;
}

// Hidden, and placed at the caller's y below the visible part of the window, so the buffers exist
// for the rest of the program without being seen.
QPlainTextEdit *makeHiddenText(QWidget *parent, const char *name, int y)
{
    auto *text = new QPlainTextEdit(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setGeometry(16, y, 326, 40);
    text->hide();
    return text;
}

} // namespace

// Sees every key press of the window before the focused control does.
class TForm1::KeyPreview : public QObject {
public:
    // Installed on the whole application by the constructor, so it sees key presses of every
    // widget before they are delivered; only presses inside this window go on to previewKey, whose
    // result decides whether the key is consumed.
    explicit KeyPreview(TForm1 *form) : m_form(form) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Non-widget objects and all other event types pass through untouched.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Key presses in other top-level windows, including the viewer, are left alone.
        if (widget->window() != m_form)
            return false;
        return m_form->previewKey(widget, static_cast<QKeyEvent *>(event));
    }

private:
    TForm1 *m_form;
};

// Every control is placed at fixed pixel coordinates without a layout, so moving one here also
// means checking applyOuterSize's list of controls. The default providers use the system date and
// the desktop shell; both can be replaced through the setters.
TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , m_today([] { return QDate::currentDate(); })
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarnwell ver. 1.7"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setStyleHint(QFont::SansSerif);
    // A pixel size keeps the text height tied to the fixed pixel coordinates of the controls.
    formFont.setPixelSize(12);
    setFont(formFont);

    Label3 = makeLabel(this, "Label3", QStringLiteral("Выгружаем:"), 16, 18);

    cb_tip = new QComboBox(this);
    cb_tip->setObjectName(QStringLiteral("cb_tip"));
    cb_tip->setEditable(false);
    cb_tip->setGeometry(96, 16, 246, 22);

    Label4 = makeLabel(this, "Label4", QStringLiteral("За период с"), 16, 54);
    Date1 = makeDateEdit(this, "Date1", 96, 52);
    Label7 = makeLabel(this, "Label7", QStringLiteral("по"), 212, 55);
    Date2 = makeDateEdit(this, "Date2", 238, 52);

    Button2 = new QPushButton(exportCaption(), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Button2->setGeometry(256, 87, 86, 29);
    // Enter does not rely on the button being default: previewKey calls exportButtonClick itself.
    connect(Button2, &QPushButton::clicked, this, [this] { exportButtonClick(); });

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Percent range; hidden until a run makes it visible through setProgressVisible.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(16, 92, 225, 17);
    ProgressBar1->hide();

    // Starts empty with a smaller font; setStatusText resizes it as texts arrive.
    Label1 = makeLabel(this, "Label1", QString(), 16, 111);
    QFont statusFont = formFont;
    statusFont.setPixelSize(11);
    Label1->setFont(statusFont);
    Label1->adjustSize();

    // Below the visible area: the query text and the two log buffers.
    Memo1 = makeHiddenText(this, "Memo1", 170);
    good_log = makeHiddenText(this, "good_log", 220);
    err_log = makeHiddenText(this, "err_log", 270);

    // The window filters these itself: date focus changes and calendar show or hide run the period
    // rules, the status label gets its link behaviour, and the combo's popup list drops typed
    // search characters.
    Date1->installEventFilter(this);
    Date2->installEventFilter(this);
    Date1->calendarWidget()->installEventFilter(this);
    Date2->calendarWidget()->installEventFilter(this);
    Label1->installEventFilter(this);
    cb_tip->view()->installEventFilter(this);

    // The viewer has no control of its own on this window: only its key.
    auto *viewAction = new QAction(this);
    viewAction->setObjectName(QStringLiteral("viewAction"));
    viewAction->setShortcut(QKeySequence(Qt::Key_F3));
    // With the window context, F3 acts wherever the focus is inside this window; the viewer is a
    // separate window, so its own F3 does not reach this action.
    viewAction->setShortcutContext(Qt::WindowShortcut);
    connect(viewAction, &QAction::triggered, this, [this] { openViewer(); });
    addAction(viewAction);

    // Application-wide filter; the destructor removes it before m_keyPreview is destroyed, so no
    // event reaches a deleted filter object.
    m_keyPreview = std::make_unique<KeyPreview>(this);
    QCoreApplication::instance()->installEventFilter(m_keyPreview.get());

    // Provisional size until the first show; applyOuterSize then sets a client size that keeps the
    // frame within the same outer size.
    setFixedSize(kOuterWidth, kOuterHeight);
}

// The child controls live on until the QWidget base destructor deletes them; removing the filters
// first keeps their last events from reaching this object's eventFilter once the TForm1 part is
// gone.
TForm1::~TForm1()
{
    QCoreApplication::instance()->removeEventFilter(m_keyPreview.get());
    Date1->removeEventFilter(this);
    Date2->removeEventFilter(this);
    Date1->calendarWidget()->removeEventFilter(this);
    Date2->calendarWidget()->removeEventFilter(this);
    Label1->removeEventFilter(this);
    cb_tip->view()->removeEventFilter(this);
}

void TForm1::setActions(ExportActions actions) { m_actions = std::move(actions); }

void TForm1::setTodayProvider(std::function<QDate()> today)
{
    // An empty function falls back to the system date, so initPeriod can always call m_today.
    m_today = today ? std::move(today) : [] { return QDate::currentDate(); };
}

void TForm1::setErrorLogPath(const QString &path) { m_errorLogPath = path; }

void TForm1::setUrlOpener(std::function<bool(const QUrl &)> opener)
{
    // An empty opener is stored as given; the status label click checks it for emptiness before
    // calling it.
    m_openUrl = std::move(opener);
}

ViewerWindow *TForm1::viewer() const { return m_viewer.data(); }

// m_viewer is a QPointer, so once the viewer closes and deletes itself it reads as null and the
// next F3 builds a fresh one listing the current output directory; a viewer still open is only
// brought to the front and keeps its listing.
void TForm1::openViewer()
{
    if (!m_viewer) {
        m_viewer = new ViewerWindow(this);
        m_viewer->setAttribute(Qt::WA_DeleteOnClose);
        m_viewer->setUrlOpener(m_openUrl);
        m_viewer->open(m_outputDir);
    }
    m_viewer->show();
    m_viewer->raise();
    m_viewer->activateWindow();
}

// ---- show ------------------------------------------------------------------------------

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) // restored from the taskbar, not shown by the program
        return;
    // Sizing happens here because frame margins can only be read once a native window exists; the
    // period and the query list are reset on every program-initiated show.
    applyOuterSize();
    initPeriod();
    clearStopRequest();
    if (m_actions.listQueries)
        m_actions.listQueries();
}

// Example: with today 2014-03-05 the day is before the 10th, so the period becomes 2014-02-01 to
// 2014-02-28; with 2014-03-15 it becomes 2014-03-01 to 2014-03-31.
void TForm1::initPeriod()
{
    QDate day = m_today();
    // An invalid day would make every date derived below invalid too.
    if (!day.isValid())
        day = QDate::currentDate();
    // Early in the month the operator still exports the previous one. addMonths keeps the
    // day or clamps it to the shorter month's last day.
    if (day.day() < 10)
        day = day.addMonths(-1);
    Date1->setDate(QDate(day.year(), day.month(), 1));
    Date2->setDate(QDate(day.year(), day.month(), day.daysInMonth()));
}

QMargins TForm1::windowFrameMargins() const
{
    // Without a window manager there is no frame; the offscreen platform's made-up margins
    // would only shrink the client area.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return {};
    // Before the native window is created there are no margins to read.
    if (const QWindow *handle = windowHandle())
        return handle->frameMargins();
    return {};
}

// Example: with frame margins 8, 31, 8, 8 the client starts at 347 x 118; the controls reach x 341
// and, with a 14-pixel text line, y 124, so the minimum is 346 x 127 and only the height grows, to
// 127.
void TForm1::applyOuterSize()
{
    const QMargins margins = windowFrameMargins();
    QSize client(kOuterWidth - margins.left() - margins.right(),
                 kOuterHeight - margins.top() - margins.bottom());

    // A window manager with a tall title bar must not cut off the button or the status
    // label, so the client area never gets smaller than the visible controls.
    QRect controls;
    for (QWidget *w : {static_cast<QWidget *>(Label3), static_cast<QWidget *>(cb_tip),
                       static_cast<QWidget *>(Label4), static_cast<QWidget *>(Date1),
                       static_cast<QWidget *>(Label7), static_cast<QWidget *>(Date2),
                       static_cast<QWidget *>(Button2), static_cast<QWidget *>(ProgressBar1)})
        controls |= w->geometry();
    // The status label is measured as one text line from its position, not by its geometry,
    // because its size follows whatever text it holds at the moment.
    controls |= QRect(Label1->pos(), QSize(1, QFontMetrics(Label1->font()).height()));
    client = client.expandedTo(QSize(controls.right() + 1 + 4, controls.bottom() + 1 + 2));

    // Remembering the margins lets moveEvent and resizeEvent refit only when the frame really
    // changed, so the resize caused by setFixedSize does not start another fit.
    m_appliedMargins = margins;
    m_sizeApplied = true;
    setFixedSize(client);

    // The outer frame, not only the client area, is centred in the screen's available area.
    if (const QScreen *desk = screen()) {
        const QRect avail = desk->availableGeometry();
        const QSize outer = client.grownBy(margins);
        move(avail.x() + (avail.width() - outer.width()) / 2,
             avail.y() + (avail.height() - outer.height()) / 2);
    }
}

// A window manager tells its frame only after the window is mapped; fit again then.
void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_sizeApplied && isVisible() && windowFrameMargins() != m_appliedMargins)
        applyOuterSize();
}

// Same check as moveEvent: a changed frame may arrive with a resize instead of a move.
void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_sizeApplied && isVisible() && windowFrameMargins() != m_appliedMargins)
        applyOuterSize();
}

// ---- period rules ----------------------------------------------------------------------

void TForm1::applyDate1Rule()
{
    // Picking the first of a month makes the period that whole month; any other start only pushes
    // the end forward when it would lie before it. Example: start 2014-02-01 sets the end to
    // 2014-02-28; start 2014-02-15 with end 2014-02-10 sets the end to 2014-02-15.
    const QDate start = Date1->date();
    if (start.day() == 1)
        Date2->setDate(QDate(start.year(), start.month(), start.daysInMonth()));
    if (Date2->date() < start)
        Date2->setDate(start);
}

// An end before the start pulls the start back to it, so the period is never reversed; this rule
// never changes the end.
void TForm1::applyDate2Rule()
{
    if (Date2->date() < Date1->date())
        Date1->setDate(Date2->date());
}

// ---- keys, calendars, focus, status label ------------------------------------------------

bool TForm1::focusIsIn(const QWidget *control) const
{
    // Also true when the focus is in a child of the control, such as the inner editor of a date
    // picker.
    const QWidget *focus = focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

bool TForm1::previewKey(QWidget *receiver, QKeyEvent *event)
{
    // A key not taken by its control travels up to the parents; handle it only once, where
    // it was delivered first.
    QWidget *target = focusWidget();
    if (receiver != (target ? target : this))
        return false;

    const int key = event->key();
    // Enter first commits the typed date and applies that picker's rule, so the run reads a period
    // already in order, then acts as a button click; the key is consumed only if the combo has
    // focus.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (focusIsIn(Date1)) {
            Date1->interpretText();
            applyDate1Rule();
        } else if (focusIsIn(Date2)) {
            Date2->interpretText();
            applyDate2Rule();
        }
        exportButtonClick();
    }

    // The query is chosen from the list only: typed characters would search and select.
    if (focusIsIn(cb_tip) && !event->text().isEmpty() && key != Qt::Key_Tab
        && key != Qt::Key_Backtab)
        return true;
    return false;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();

    if (watched == Date1) {
        if (type == QEvent::FocusOut && focusReallyMoved(event)) {
            // interpretText commits half-typed text first; without it date() would still hold the
            // last committed value when the rule reads it.
            Date1->interpretText();
            applyDate1Rule();
        }
    } else if (watched == Date2) {
        if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && focusReallyMoved(event)) {
            Date2->interpretText();
            applyDate2Rule();
        }
    } else if (watched == Date1->calendarWidget()) {
        // Runs as the popup closes, after a day has been picked in it.
        if (type == QEvent::Hide)
            applyDate1Rule();
    } else if (watched == Date2->calendarWidget()) {
        if (type == QEvent::Show || type == QEvent::Hide)
            applyDate2Rule();
    } else if (watched == Label1) {
        switch (type) {
        // The pointing cursor appears only while the label is in its red link state.
        case QEvent::Enter:
            if (statusIsErrorLink())
                Label1->setCursor(Qt::PointingHandCursor);
            break;
        case QEvent::Leave:
            Label1->unsetCursor();
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // The log opens only on a left-button release inside the label, in the link state,
            // with a known path and a set opener; a release after dragging off the label does
            // nothing.
            if (mouse->button() == Qt::LeftButton && Label1->rect().contains(mouse->position().toPoint())
                && statusIsErrorLink() && !m_errorLogPath.isEmpty() && m_openUrl)
                m_openUrl(QUrl::fromLocalFile(m_errorLogPath));
            break;
        }
        default:
            break;
        }
    } else if (watched == cb_tip->view()) {
        // The open list searches by typed characters too; Enter and Escape still close it.
        if (type == QEvent::KeyPress) {
            const auto *keyEvent = static_cast<QKeyEvent *>(event);
            const int key = keyEvent->key();
            // Returning true drops the key before the list's own keyboard search sees it; arrows
            // and other keys without text still move the selection.
            if (!keyEvent->text().isEmpty() && key != Qt::Key_Return && key != Qt::Key_Enter
                && key != Qt::Key_Escape && key != Qt::Key_Tab && key != Qt::Key_Backtab)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- export button -----------------------------------------------------------------------

void TForm1::exportButtonClick()
{
    // Three states by caption: the idle caption starts a run, "Ok" returns the window to idle with
    // the progress hidden and the status cleared, and any other caption only raises the stop
    // request.
    const QString current = Button2->text();
    if (current == exportCaption()) {
        if (m_actions.runExport)
            m_actions.runExport();
    } else if (current == QLatin1String("Ok")) {
        Button2->setText(exportCaption());
        ProgressBar1->hide();
        resetStatusLabel();
    } else {
        // Nothing is interrupted here: the run has to poll stopRequested, and the flag stays set
        // until clearStopRequest, which showEvent also calls.
        m_stopRequested = true;
    }
}

// Also drops the red link look, so an earlier error link does not stay clickable on an empty
// label.
void TForm1::resetStatusLabel()
{
    Label1->clear();
    setStatusErrorLink(false);
}

// ---- ExportView ----------------------------------------------------------------------------

void TForm1::setQueryNames(const QStringList &names)
{
    cb_tip->clear();
    cb_tip->addItems(names);
    // With no names the index is -1 and selectedQueryName returns an empty text; otherwise the
    // first query is preselected.
    cb_tip->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

QString TForm1::selectedQueryName() const { return cb_tip->currentText(); }

TDateTime TForm1::periodStart() const { return toTDateTime(Date1->date()); }

// Both ends are whole day numbers, so the end is the start of its last day, with no time of day.
TDateTime TForm1::periodEnd() const { return toTDateTime(Date2->date()); }

void TForm1::setButtonCaption(const QString &caption) { Button2->setText(caption); }

QString TForm1::buttonCaption() const { return Button2->text(); }

void TForm1::setProgressVisible(bool visible) { ProgressBar1->setVisible(visible); }

void TForm1::setProgressPosition(int position) { ProgressBar1->setValue(position); }

void TForm1::setStatusText(const QString &text)
{
    Label1->setText(text);
    // The label has no layout to size it, so it is resized to each new text.
    Label1->adjustSize();
}

QString TForm1::statusText() const { return Label1->text(); }

// Turning the link off also clears bold, italic and strike-out and installs a default palette
// instead of restoring an earlier colour; that default colour is what makes statusIsErrorLink
// false again.
void TForm1::setStatusErrorLink(bool on)
{
    QFont statusFont = Label1->font();
    statusFont.setUnderline(on);
    if (!on) {
        statusFont.setBold(false);
        statusFont.setItalic(false);
        statusFont.setStrikeOut(false);
    }
    Label1->setFont(statusFont);

    if (on) {
        QPalette palette = Label1->palette();
        palette.setColor(QPalette::WindowText, kLinkColour);
        Label1->setPalette(palette);
    } else {
        Label1->setPalette(QPalette()); // back to the window's text colour
        Label1->unsetCursor();
    }
    Label1->adjustSize();
}

bool TForm1::statusIsErrorLink() const
{
    // The link state is not stored separately but read back from the text colour, so the state and
    // the look cannot disagree.
    return Label1->palette().color(QPalette::WindowText) == kLinkColour;
}

bool TForm1::askOkCancel(const QString &caption, const QString &text)
{
    // Plain text keeps the message literal; Enter picks Ok, and Escape or closing the box gives a
    // result other than Ok, so the answer is false.
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// Lets queued events, such as repaints and a click on the button that sets the stop request, run
// during a long export.
void TForm1::processPendingMessages() { QCoreApplication::processEvents(); }

QString TForm1::caption() const { return windowTitle(); }

} // namespace tw::app::gui
