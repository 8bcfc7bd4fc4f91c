/*
 * Lays out the search row, message line, result list and account panel once, then updates them
 * from the controller. Edits and clicks go to the controller's setters and actions; its changed()
 * signal comes back to refresh(), which compares values or blocks signals so that its own writes
 * do not count as user input. Result rows are the part that is built anew, and only when the hits
 * or the running download differ from what is shown. The widgets have to exist before the first
 * refresh(), and the destructor leaves the controller to delete itself when its work is done.
 */
#include "subtitles/SubtitleSearchDialog.h"

#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "subtitles/SubtitleSearchController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {

using olvex::OlvexButton;
using olvex::OlvexButtonStyle;
using olvex::OlvexTextStyle;
namespace OlvexTheme = olvex::OlvexTheme;

namespace {

// In pixels. The detail line under a name gets 60 more, so names are cut at 330 and details at
// 390.
constexpr int kFileNameWidth = 330;

QLabel* captionLabel(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* label = olvex::plainLabel(text, olvex::textStyleFont(OlvexTextStyle::caption), color, parent);
    // The dialog has a fixed width, so long texts such as the sign-in notice have to wrap to fit.
    label->setWordWrap(true);
    return label;
}

QProgressBar* smallSpinner(QWidget* parent)
{
    auto* spinner = new QProgressBar(parent);
    // A minimum and maximum of 0 put a QProgressBar into its busy state, which runs without a
    // value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 8);
    return spinner;
}

// A plain-text link: a flat button whose click opens `url`.
QToolButton* linkButton(const QString& text, QWidget* parent)
{
    // Nothing is connected here; the caller wires clicked() to the page it wants.
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = olvex::textStyleFont(OlvexTextStyle::caption);
    font.setUnderline(true);
    button->setFont(font);
    return button;
}

QString rowStyle(const QColor& color, const char* name)
{
    // The #name selector limits the rule to that one widget; without it the background and round
    // corners could also fall on the labels inside. alphaF() runs from 0 to 1, so an alpha of 13
    // out of 255 is written as about 0.051.
    return QStringLiteral("#%1 { background: rgba(%2, %3, %4, %5); border-radius: 8px; }")
        .arg(QLatin1String(name))
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace

SubtitleSearchDialog::SubtitleSearchDialog(SubtitleSearchController* controller,
                                           std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent)
    , m_controller(controller)
    , m_openUrl(std::move(openUrl))
{
    // Without a function from the caller, links go to the desktop's own handler for the address.
    if (!m_openUrl)
        m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    setWindowTitle(QStringLiteral("Find Subtitles"));
    setFixedSize(kWidth, kHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new olvex::OlvexBackdrop(this);
    outer->addWidget(backdrop);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    layout->addWidget(olvex::plainLabel(QStringLiteral("Find Subtitles"),
                                        olvex::olvexFont(20, QFont::DemiBold, olvex::OlvexFontDesign::rounded),
                                        OlvexTheme::textPrimary(this), backdrop),
                      0, Qt::AlignHCenter);

    // Search row.
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_query = new QLineEdit(backdrop);
    m_query->setPlaceholderText(QStringLiteral("Title"));
    m_languageMenu = new QComboBox(backdrop);
    // The code travels as item data, for setLanguage() and for findData() in refresh(). The menu's
    // signal is connected further down, so the index change caused by adding the first entry does
    // not reach the controller.
    for (const auto& [code, name] : SubtitleSearchController::languages())
        m_languageMenu->addItem(name, code);
    m_languageMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_searchButton = new OlvexButton(QStringLiteral("Search"), OlvexButtonStyle::primary, backdrop);
    searchRow->addWidget(m_query, 1);
    searchRow->addWidget(m_languageMenu);
    searchRow->addWidget(m_searchButton);
    layout->addLayout(searchRow);

    // The no-key banner.
    m_banner = new QWidget(backdrop);
    // Has to equal the name given to rowStyle() below, or the selector matches nothing and the
    // banner gets no background.
    m_banner->setObjectName(QStringLiteral("noKeyBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setStyleSheet(rowStyle(OlvexTheme::chrome(this), "noKeyBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerRow->setSpacing(8);
    auto* hammer = new QLabel(m_banner);
    // Rendered at the screen's pixel ratio, so the 14 by 14 icon stays sharp on a high-density
    // display.
    hammer->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(olvex::OlvexSymbol("hammer"), QSizeF(14, 14),
                                                                   OlvexTheme::warning(this), devicePixelRatioF())));
    bannerRow->addWidget(hammer, 0, Qt::AlignTop);
    bannerRow->addWidget(captionLabel(QStringLiteral("This build has no OpenSubtitles key (development build). Subtitle "
                                                     "search is unavailable."),
                                      OlvexTheme::textSecondary(this), m_banner),
                         1);
    bannerRow->addSpacing(8);
    layout->addWidget(m_banner);

    // Message line.
    m_message = captionLabel(QString(), OlvexTheme::textSecondary(this), backdrop);
    layout->addWidget(m_message);

    // Results.
    m_resultsStack = new QStackedWidget(backdrop);
    // Page 0 is the empty state, and the scroll area added below is page 1. refresh() picks them
    // by these numbers, so the order of the two addWidget() calls matters.
    m_resultsStack->addWidget(new olvex::OlvexEmptyState(
        QStringLiteral("No results yet"), olvex::OlvexSymbol("captions.bubble"),
        QStringLiteral("Exact file matches (via the movie hash) appear first when found."), m_resultsStack));
    auto* scroll = new QScrollArea(m_resultsStack);
    // Lets the rows follow the viewport's width; the horizontal scroll bar is off, so wider rows
    // could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget(scroll);
    // The rows sit on the backdrop, not on the scroll area's own surface.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#subtitleRows { background: transparent; }"));
    m_rowsHost->setObjectName(QStringLiteral("subtitleRows"));
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    // This stretch stays the last item and pushes a short list to the top. rebuildRows() counts on
    // it: it clears down to one item and inserts the new rows in front.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsHost);
    m_resultsStack->addWidget(scroll);
    layout->addWidget(m_resultsStack, 1);

    buildAccountPanel(layout);

    // Footer.
    auto* footer = new QHBoxLayout;
    const QString site = m_controller->endpoint().siteName;
    QToolButton* attribution = linkButton(QStringLiteral("Subtitles provided by ") + site, backdrop);
    attribution->setAccessibleName(QStringLiteral("Subtitles provided by ") + site);
    attribution->setAccessibleDescription(QStringLiteral("Opens ") + site.toLower() + QStringLiteral(" in your browser"));
    connect(attribution, &QToolButton::clicked, this, [this] { m_openUrl(m_controller->endpoint().homePage); });
    auto* done = new OlvexButton(QStringLiteral("Done"), OlvexButtonStyle::secondary, backdrop);
    connect(done, &OlvexButton::clicked, this, &QDialog::accept);
    footer->addWidget(attribution);
    footer->addStretch(1);
    footer->addWidget(done);
    layout->addLayout(footer);

    // Fields → controller.
    connect(m_query, &QLineEdit::textEdited, m_controller, &SubtitleSearchController::setQuery);
    // Return works even while the button is disabled; search() itself turns away an empty title or
    // a second search.
    connect(m_query, &QLineEdit::returnPressed, m_controller, &SubtitleSearchController::search);
    connect(m_searchButton, &OlvexButton::clicked, m_controller, &SubtitleSearchController::search);
    // Unlike the title's textEdited, this signal also fires for changes made by code.
    // setLanguage() ignores a code it already has, so setting the index in refresh() goes no
    // further.
    connect(m_languageMenu, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_controller->setLanguage(m_languageMenu->itemData(index).toString()); });
    connect(m_controller, &SubtitleSearchController::changed, this, &SubtitleSearchDialog::refresh);
    // Shows the state the controller already has, which may have been set before this dialog was
    // connected.
    refresh();
}

SubtitleSearchDialog::~SubtitleSearchDialog()
{
    if (m_controller) {
        // Cut first, so that a late changed() cannot call refresh() on a dialog being torn down.
        // The controller lives on until its pending transfers and writes are finished.
        disconnect(m_controller, nullptr, this, nullptr);
        m_controller->releaseWhenIdle();
    }
}

void SubtitleSearchDialog::buildAccountPanel(QVBoxLayout* layout)
{
    QWidget* host = layout->parentWidget();
    m_accountToggle = new QToolButton(host);
    m_accountToggle->setCheckable(true);
    m_accountToggle->setAutoRaise(true);
    m_accountToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_accountToggle->setFont(olvex::textStyleFont(OlvexTextStyle::caption));
    m_accountToggle->setIcon(QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(
        olvex::OlvexSymbol("person.circle"), QSizeF(14, 14), OlvexTheme::textSecondary(this), devicePixelRatioF()))));
    // toggled() also fires on setChecked(), which is why refresh() blocks this button's signals
    // while it sets the state.
    connect(m_accountToggle, &QToolButton::toggled, m_controller, &SubtitleSearchController::setAccountExpanded);
    layout->addWidget(m_accountToggle, 0, Qt::AlignLeft);

    // Holds three blocks, for signed in, signing in and the form. All are built now, and refresh()
    // shows or hides each by the account's state.
    m_accountContent = new QWidget(host);
    auto* contentLayout = new QVBoxLayout(m_accountContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    // Signed in.
    m_signedInRow = new QWidget(m_accountContent);
    QWidget* signedIn = m_signedInRow;
    auto* signedInRow = new QHBoxLayout(signedIn);
    signedInRow->setContentsMargins(0, 0, 0, 0);
    m_signedInStatus = captionLabel(QString(), OlvexTheme::textPrimary(this), signedIn);
    auto* signOut = new OlvexButton(QStringLiteral("Sign Out"), OlvexButtonStyle::tertiary, signedIn);
    connect(signOut, &OlvexButton::clicked, m_controller, &SubtitleSearchController::signOut);
    signedInRow->addWidget(m_signedInStatus, 1);
    signedInRow->addWidget(signOut);
    contentLayout->addWidget(signedIn);

    // Signing in.
    m_signingInRow = new QWidget(m_accountContent);
    QWidget* signingIn = m_signingInRow;
    auto* signingInRow = new QHBoxLayout(signingIn);
    signingInRow->setContentsMargins(0, 0, 0, 0);
    signingInRow->setSpacing(8);
    signingInRow->addWidget(smallSpinner(signingIn));
    signingInRow->addWidget(captionLabel(QStringLiteral("Signing in\u2026"), OlvexTheme::textSecondary(this), signingIn));
    signingInRow->addStretch(1);
    contentLayout->addWidget(signingIn);

    // The sign-in form.
    m_form = new QWidget(m_accountContent);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    // Name, password and button sit in a widget of their own, as does the consent block. refresh()
    // can so disable both when there is no key, while the state line under them keeps its normal
    // look.
    m_credentialsRow = new QWidget(m_form);
    auto* credentials = new QHBoxLayout(m_credentialsRow);
    credentials->setContentsMargins(0, 0, 0, 0);
    credentials->setSpacing(8);
    m_username = new QLineEdit(m_credentialsRow);
    m_username->setPlaceholderText(QStringLiteral("Email or username"));
    m_password = new QLineEdit(m_credentialsRow);
    m_password->setPlaceholderText(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_signInButton = new OlvexButton(QStringLiteral("Sign In"), OlvexButtonStyle::secondary, m_credentialsRow);
    credentials->addWidget(m_username, 1);
    credentials->addWidget(m_password, 1);
    credentials->addWidget(m_signInButton);
    form->addWidget(m_credentialsRow);

    m_consentBlock = new QWidget(m_form);
    auto* consent = new QVBoxLayout(m_consentBlock);
    consent->setContentsMargins(0, 0, 0, 0);
    consent->setSpacing(4);
    // The text is taken once, at construction, so it names the host the endpoint has at that time.
    consent->addWidget(captionLabel(m_controller->noticeText(), OlvexTheme::textSecondary(this), m_consentBlock));
    auto* links = new QHBoxLayout;
    links->setSpacing(12);
    QToolButton* terms = linkButton(QStringLiteral("OpenSubtitles API terms"), m_consentBlock);
    QToolButton* home = linkButton(m_controller->endpoint().siteName.toLower(), m_consentBlock);
    connect(terms, &QToolButton::clicked, this, [this] { m_openUrl(m_controller->endpoint().termsPage); });
    connect(home, &QToolButton::clicked, this, [this] { m_openUrl(m_controller->endpoint().homePage); });
    links->addWidget(terms);
    links->addWidget(home);
    links->addStretch(1);
    consent->addLayout(links);
    auto* consentRow = new QHBoxLayout;
    // The box carries no text of its own, because a QCheckBox does not wrap its label; the
    // sentence goes into a wrapping QLabel beside it.
    m_consent = new QCheckBox(m_consentBlock);
    QLabel* consentText = captionLabel(QStringLiteral("I understand and authorise this one-time transmission to "
                                                      "OpenSubtitles for sign-in."),
                                       OlvexTheme::textSecondary(this), m_consentBlock);
    // The text is the checkbox's label: a click on it ticks the box as well.
    m_consentText = consentText;
    // A QLabel has no clicked() signal, so the mouse release is caught in eventFilter().
    consentText->installEventFilter(this);
    consentRow->addWidget(m_consent, 0, Qt::AlignTop);
    consentRow->addWidget(consentText, 1);
    consent->addLayout(consentRow);
    form->addWidget(m_consentBlock);
    m_formStateLine = captionLabel(QString(), OlvexTheme::textSecondary(this), m_form);
    form->addWidget(m_formStateLine);
    contentLayout->addWidget(m_form);

    layout->addWidget(m_accountContent);

    connect(m_username, &QLineEdit::textEdited, m_controller, &SubtitleSearchController::setUsername);
    connect(m_password, &QLineEdit::textEdited, m_controller, &SubtitleSearchController::setPassword);
    // signIn() tests canSignIn() itself, so Return without consent or a user name does nothing.
    connect(m_password, &QLineEdit::returnPressed, m_controller, &SubtitleSearchController::signIn);
    connect(m_signInButton, &OlvexButton::clicked, m_controller, &SubtitleSearchController::signIn);
    // A tick changes what canSignIn() answers, and the changed() that follows lets refresh()
    // enable or disable the button.
    connect(m_consent, &QCheckBox::toggled, m_controller, &SubtitleSearchController::setCredentialConsent);
}

bool SubtitleSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    // isEnabled() is false as soon as the surrounding block is disabled, so without a key a click
    // on the text leaves the box alone. toggle() emits toggled(), so the controller hears of it
    // just as it would from the box.
    if (watched == m_consentText && event->type() == QEvent::MouseButtonRelease && m_consent->isEnabled())
        m_consent->toggle();
    return QDialog::eventFilter(watched, event);
}

void SubtitleSearchDialog::refresh()
{
    if (!m_controller)
        return;
    const SubtitleSearchController& c = *m_controller;
    const OpenSubtitlesSessionState& account = c.account();
    const bool noKey = !account.hasKey();

    // setText() moves the cursor to the end. A key press comes back here through changed(), so
    // writing an equal text would throw the cursor out of the middle of a word being edited.
    if (m_query->text() != c.query())
        m_query->setText(c.query());
    // findData() gives -1 for a code that is not in the menu; the entry shown then stays.
    const int languageIndex = m_languageMenu->findData(c.language());
    if (languageIndex >= 0 && languageIndex != m_languageMenu->currentIndex())
        m_languageMenu->setCurrentIndex(languageIndex);
    m_searchButton->setText(c.isSearching() ? QStringLiteral("Searching\u2026") : QStringLiteral("Search"));
    m_searchButton->setEnabled(c.canSearch());
    m_banner->setVisible(noKey);

    // An error wins over a status when both are set; with neither, the line is hidden below and
    // takes up no room.
    if (c.errorMessage()) {
        m_message->setText(*c.errorMessage());
        olvex::setTextColor(m_message, OlvexTheme::danger(this));
    } else {
        m_message->setText(c.statusMessage().value_or(QString()));
        olvex::setTextColor(m_message, OlvexTheme::textSecondary(this));
    }
    m_message->setVisible(c.errorMessage() || c.statusMessage());

    // Page 0 shows only when there are no hits and no search is running. During a first search the
    // list page is shown empty, and a search that found nothing goes back to page 0 with the
    // message above it.
    m_resultsStack->setCurrentIndex(c.results().isEmpty() && !c.isSearching() ? 0 : 1);
    rebuildRows();

    // Account panel.
    m_accountToggle->setText(c.accountTitle());
    {
        // Otherwise setChecked() would emit toggled() and call the controller from within its own
        // changed().
        const QSignalBlocker block(m_accountToggle);
        m_accountToggle->setChecked(c.isAccountExpanded());
    }
    m_accountToggle->setArrowType(c.isAccountExpanded() ? Qt::DownArrow : Qt::RightArrow);
    m_accountContent->setVisible(c.isAccountExpanded());
    m_signedInStatus->setText(account.statusText().value_or(QString()));
    m_signedInRow->setVisible(account.kind() == OpenSubtitlesSessionState::Kind::signedIn);
    m_signingInRow->setVisible(account.kind() == OpenSubtitlesSessionState::Kind::signingIn);
    // Without a key the form is still shown, but disabled, and the state line says why.
    m_form->setVisible(account.canSignIn() || noKey);
    if (m_username->text() != c.username())
        m_username->setText(c.username());
    // This also empties the field after a successful sign-in or a sign-out, when the controller
    // has cleared its own copy.
    if (m_password->text() != c.password())
        m_password->setText(c.password());
    {
        // Unticks the box after a failed sign-in or a sign-out without sending the change back to
        // the controller.
        const QSignalBlocker block(m_consent);
        m_consent->setChecked(c.credentialConsent());
    }
    m_signInButton->setEnabled(c.canSignIn());
    m_credentialsRow->setEnabled(!noKey);
    m_consentBlock->setEnabled(!noKey);
    // The reason for a failure comes before the no-key text; in the remaining states the line is
    // hidden.
    if (account.kind() == OpenSubtitlesSessionState::Kind::failed) {
        m_formStateLine->setText(account.reason());
        olvex::setTextColor(m_formStateLine, OlvexTheme::danger(this));
        m_formStateLine->show();
    } else if (noKey) {
        m_formStateLine->setText(QStringLiteral("Sign-in is unavailable in this development build."));
        olvex::setTextColor(m_formStateLine, OlvexTheme::textSecondary(this));
        m_formStateLine->show();
    } else {
        m_formStateLine->hide();
    }
}

void SubtitleSearchDialog::rebuildRows()
{
    const SubtitleSearchController& c = *m_controller;
    // changed() also arrives for key presses, and a rebuild then would replace the rows for
    // nothing. m_rowsBuilt lets the first call through even when an empty result list equals the
    // still empty cache.
    if (m_rowsBuilt && m_shownResults == c.results() && m_shownDownloadingID == c.downloadingID())
        return;
    m_rowsBuilt = true;
    m_shownResults = c.results();
    // Compared along with the hits, because it decides which row has the spinner and whether the
    // other buttons are enabled.
    m_shownDownloadingID = c.downloadingID();
    // A row's own button may be the sender of this change: old rows go after it returns.
    while (m_rowsLayout->count() > 1) {
        // takeAt() hands the item over to the caller, so it is deleted below. Deleting it does not
        // delete the row widget, which goes separately.
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        if (QWidget* row = item->widget()) {
            // Deletion waits for the event loop. Until then the old row would stay visible among
            // the new ones, and downloadButtons() would count its button.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    // Three hits go to positions 0, 1 and 2, which moves the stretch to 3 and keeps it last.
    for (qsizetype i = 0; i < m_shownResults.size(); ++i)
        m_rowsLayout->insertWidget(int(i), makeRow(m_shownResults[i]));
}

QWidget* SubtitleSearchDialog::makeRow(const SubtitleSearchResult& result)
{
    auto* row = new QWidget(m_rowsHost);
    row->setObjectName(QStringLiteral("subtitleRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(rowStyle(QColor(255, 255, 255, 13), "subtitleRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(10);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    if (result.isHashMatch) {
        QFont badgeFont = olvex::withTabularDigits(olvex::olvexFont(10.5, QFont::Black));
        badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        nameLine->addWidget(olvex::plainLabel(QStringLiteral("EXACT MATCH"), badgeFont, OlvexTheme::success(this), row));
    }
    const QFont nameFont = olvex::olvexFont(12, QFont::Medium);
    // Cutting in the middle keeps the beginning and the end of the name, extension included; the
    // tooltip has it in full.
    const QString elided = QFontMetrics(nameFont).elidedText(result.fileName, Qt::ElideMiddle, kFileNameWidth);
    QLabel* name = olvex::plainLabel(elided, nameFont, OlvexTheme::textPrimary(this), row);
    name->setToolTip(olvex::plainToolTip(result.fileName));
    nameLine->addWidget(name, 1);
    column->addLayout(nameLine);
    // For language "en", 1520 downloads and release "WEB" the line reads "EN · 1520 downloads ·
    // WEB". An empty release drops the last separator too.
    QString detail = result.language.toUpper() + QStringLiteral(" \u00B7 ") + QString::number(result.downloadCount)
        + QStringLiteral(" downloads");
    if (!result.release.isEmpty())
        detail += QStringLiteral(" \u00B7 ") + result.release;
    const QFont detailFont = olvex::withTabularDigits(olvex::olvexFont(10.5));
    const QString detailElided = QFontMetrics(detailFont).elidedText(detail, Qt::ElideRight, kFileNameWidth + 60);
    column->addWidget(olvex::plainLabel(detailElided, detailFont, OlvexTheme::textSecondary(this), row));
    layout->addLayout(column, 1);
    layout->addSpacing(8);

    const SubtitleSearchController& c = *m_controller;
    // An empty downloadingID equals no ID, so with nothing under way each row gets a button.
    if (c.downloadingID() == result.id) {
        layout->addWidget(smallSpinner(row));
    } else {
        auto* button = new OlvexButton(QStringLiteral("Download"), OlvexButtonStyle::secondary, row);
        button->setObjectName(QStringLiteral("downloadButton"));
        // One download at a time: while one runs, the other rows keep their buttons but disabled,
        // since the controller tracks a single m_downloadingID.
        button->setEnabled(!c.downloadingID());
        // The hit is copied into the lambda, because the reference passed in points into
        // m_shownResults, which the next rebuild replaces.
        connect(button, &OlvexButton::clicked, m_controller, [this, result] { m_controller->download(result); });
        layout->addWidget(button);
    }
    return row;
}

QList<OlvexButton*> SubtitleSearchDialog::downloadButtons() const
{
    QList<OlvexButton*> buttons;
    // findChildren() goes through all descendants, so it also finds rows that were replaced but
    // not yet deleted. Those were hidden by rebuildRows(), which is how the test below drops them.
    for (OlvexButton* button : m_rowsHost->findChildren<OlvexButton*>(QStringLiteral("downloadButton"))) {
        if (!button->parentWidget()->isHidden())
            buttons.append(button);
    }
    return buttons;
}

} // namespace varnel
