/*
 * Shows the media files of Secure Mode in a searchable list and hands the chosen paths to the
 * caller's handler at most once. The picks are kept by track id apart from the rows, so the rows
 * can be thrown away and rebuilt at each change of the search. Both the Add button and the vault
 * browser end in finish(), where m_finished lets just the first result through. When Secure Mode
 * is about to close, the same flag is set without calling the handler, and the dialog is rejected.
 */
#include "editor/EditorSecurePicker.h"

#include "editor/EditorSecurePickerRow.h"
#include "library/AudioDecodeTier.h"
#include "library/SecureModeState.h"
#include "platform/NumberText.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFilePicker.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"
#include "platform/PathIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnel {
namespace {

using olvex::OlvexButton;
using olvex::OlvexButtonStyle;

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(olvex::OlvexTheme::font(11, QFont::Normal));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // The colour is looked up through the parent, so a parent is required in practice.
    palette.setColor(QPalette::WindowText, olvex::OlvexTheme::textSecondary(parent));
    label->setPalette(palette);
    return label;
}

} // namespace

EditorSecurePicker::EditorSecurePicker(QList<Track> tracks, std::optional<QString> vault, AddHandler onAdd, QWidget* parent)
    : QDialog(parent)
    , m_tracks(std::move(tracks))
    , m_vault(std::move(vault))
    , m_onAdd(std::move(onAdd))
{
    setWindowTitle(QStringLiteral("Secure files"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* lock = new QLabel(this);
    lock->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(olvex::OlvexSymbol("lock.fill"), {18, 18},
                                                                 olvex::OlvexSemantic::gold.color(this), devicePixelRatio())));
    header->addWidget(lock);
    auto* title = new QLabel(QStringLiteral("Secure files"), this);
    title->setFont(olvex::OlvexTheme::font(20, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);

    column->addWidget(secondaryLabel(
        QStringLiteral("Only while Secure Mode is open. What you make from these is saved inside Secure Mode, never in a plain folder."),
        this));

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search secure files"));
    // Each change of the search text rebuilds the whole list; the picks are not affected.
    connect(m_search, &QLineEdit::textChanged, this, &EditorSecurePicker::rebuildRows);
    column->addWidget(m_search);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(260);
    scroll->setMaximumHeight(360);
    m_rowsHost = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // This stretch stays the last item and pushes the rows to the top; rebuildRows() inserts in
    // front of it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsHost);
    column->addWidget(scroll);

    m_empty = secondaryLabel(QString(), this);
    column->addWidget(m_empty);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (m_vault) {
        m_browse = new OlvexButton(QStringLiteral("Browse the Secure Vault…"), OlvexButtonStyle::tertiary, this);
        connect(m_browse, &QAbstractButton::clicked, this, &EditorSecurePicker::browseVault);
        buttons->addWidget(m_browse);
    }
    buttons->addStretch(1);
    m_cancel = new OlvexButton(QStringLiteral("Cancel"), OlvexButtonStyle::tertiary, this);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    // The title is left empty here because refreshAddButton() sets it from the number of picks.
    m_add = new OlvexButton(QString(), OlvexButtonStyle::primary, this);
    connect(m_add, &QAbstractButton::clicked, this, &EditorSecurePicker::addPicked);
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    connect(&SecureModeState::shared(), &SecureModeState::willClose, this, &EditorSecurePicker::closeForSecureMode);
    // Has to come after the search field, the row layout, the empty label and the Add button
    // exist, since it uses all of them.
    rebuildRows();
}

// Keeps the order of the tracks and drops those that are not media files, whatever the search
// says. The search ignores case and looks at the file name alone: "live" finds "Concert Live.flac"
// but not "one.flac" in a folder named "live".
QList<Track> EditorSecurePicker::listedTracks(const QList<Track>& tracks, const QString& search)
{
    QList<Track> listed;
    for (const Track& track : tracks) {
        if (!decode_tier::isMediaFile(track.id))
            continue;
        if (!search.isEmpty() && !QFileInfo(track.id).fileName().contains(search, Qt::CaseInsensitive))
            continue;
        listed << track;
    }
    return listed;
}

QString EditorSecurePicker::locationText(const QString& path, const std::optional<QString>& vault)
{
    // By spelling only: the rows are drawn on the window's thread, and a special folder may
    // lie on a disk that stopped answering. The private listing spells the vault's files
    // under the mount as it is given.
    if (vault && isResolvedPathInside(QDir::cleanPath(path), QDir::cleanPath(*vault)))
        return QStringLiteral("Secure Vault");
    // The inner call gives the folder and the outer one its last part, so "/disk/Films/a.mkv" is
    // shown with "Films". Both work on the text of the path.
    return QStringLiteral("Special Folder · ") + QFileInfo(QFileInfo(path).path()).fileName();
}

// Gives "Add" for 0, "Add 1 File" for 1 and "Add 3 Files" for 3.
QString EditorSecurePicker::addTitle(qsizetype picked)
{
    if (picked == 0)
        return QStringLiteral("Add");
    return QStringLiteral("Add %1 File%2").arg(picked).arg(picked == 1 ? QString() : QStringLiteral("s"));
}

void EditorSecurePicker::rebuildRows()
{
    // Deletes the rows at once, which also takes them out of the layout and leaves just the
    // stretch. For that reason this must not run from a row's own click; toggle() updates the rows
    // in place.
    qDeleteAll(m_rows);
    m_rows.clear();
    const QList<Track> listed = listedTracks(m_tracks, m_search->text());
    for (const Track& track : listed) {
        const QString detail = locationText(track.id, m_vault) + QStringLiteral(" · ") + formatDuration(track.durationSeconds);
        auto* row = new EditorSecurePickerRow(track.id, detail, m_rowsHost);
        // A pick hidden by the search comes back ticked when its row is built again.
        row->setChecked(m_picked.contains(track.id));
        // The lambda needs its own copy, as the list the track belongs to ends with this function.
        const QString id = track.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
        // The last position belongs to the stretch: with two rows there are 3 items, and the new
        // row goes in at index 2.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rows << row;
    }
    m_empty->setText(m_tracks.isEmpty() ? QStringLiteral("Nothing in Secure Mode yet.") : QStringLiteral("No secure file matches."));
    m_empty->setVisible(listed.isEmpty());
    refreshAddButton();
}

void EditorSecurePicker::toggle(const QString& id)
{
    // remove() returns false when the id wasn't picked, so a single call both takes a pick away
    // and tells when to add one.
    if (!m_picked.remove(id))
        m_picked.insert(id);
    // The tick marks are set from m_picked and not from the click, so a file that is listed twice
    // changes in both rows.
    for (EditorSecurePickerRow* row : std::as_const(m_rows))
        row->setChecked(m_picked.contains(row->path()));
    refreshAddButton();
}

void EditorSecurePicker::refreshAddButton()
{
    // The number includes picks that the current search hides, because addPicked() adds those too.
    m_add->setText(addTitle(m_picked.size()));
    m_add->setEnabled(!m_picked.isEmpty());
}

void EditorSecurePicker::addPicked()
{
    // The button is disabled without picks, but the Return key can still lead here.
    if (m_picked.isEmpty())
        return;
    QStringList paths;
    // The empty search brings in picks that are hidden at the moment. The paths come out in the
    // order of the tracks, not in the order of the clicks.
    for (const Track& track : listedTracks(m_tracks, QString())) {
        if (m_picked.contains(track.id))
            paths << QDir::cleanPath(track.id);
    }
    finish(paths);
}

void EditorSecurePicker::browseVault()
{
    if (!m_vault)
        return;
    // A closed panel is only waiting to be deleted: a new browse gets a new one.
    if (m_browser && m_browser->isVisible()) {
        m_browser->raise();
        return;
    }
    m_browser = new olvex::OlvexFilePicker(QStringLiteral("Choose files from the Secure Vault"), *m_vault,
                                           olvex::OlvexFilePicker::Choice::filesAndFolders, this);
    m_browser->setAttribute(Qt::WA_DeleteOnClose);
    // Accepting the browser adds what was chosen there and ends this dialog; files ticked in the
    // rows are not part of it. The pointer is captured by value, so the handler asks the browser
    // it was connected to.
    connect(m_browser, &QDialog::accepted, this, [this, browser = m_browser] { finish(browser->chosenPaths()); });
    m_browser->open();
}

void EditorSecurePicker::finish(const QStringList& paths)
{
    if (m_finished)
        return;
    // Set before the handler runs, so if the handler somehow leads back here, the second call
    // returns at once.
    m_finished = true;
    if (m_onAdd)
        m_onAdd(paths);
    accept();
}

void EditorSecurePicker::closeForSecureMode()
{
    // Nothing chosen from a closed Secure Mode may reach the editor afterwards.
    m_finished = true;
    // A rejected browser doesn't emit accepted, so its choice never gets to finish().
    if (m_browser)
        m_browser->reject();
    reject();
}

void EditorSecurePicker::keyPressEvent(QKeyEvent* event)
{
    // Plain Return adds the picks from wherever the focus is, before QDialog could use it to press
    // a default button. Other keys go on to QDialog, where Escape rejects.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        addPicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace varnel
