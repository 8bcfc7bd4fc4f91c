/*
 * Shows the music choices as rows and writes the picked one into the editor model. A click doesn't
 * mark its row directly: it goes through choose into the model, and the model's change signal
 * brings refresh, which marks the rows that equal the stored choice. The model therefore stays the
 * single source of what is chosen. Files picked by the user pass an audio check, get a row of
 * their own if they have none, and then follow the same path as a built-in track.
 */
#include "editor/EditorMusicSheet.h"

#include "editor/EditorModel.h"
#include "library/AudioDecodeTier.h"
#include "mediaedit/MusicLibrary.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFileDialog.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {

namespace {

// Renders at the parent's device pixel ratio so the 16 by 16 symbol stays sharp on dense screens.
// Colour and ratio are read once, when the label is made.
QLabel* symbolLabel(const QString& symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(16, 16), olvex::OlvexTheme::accent(parent),
                                                                  parent->devicePixelRatioF())));
    return label;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    return olvex::plainLabel(text.toUpper(), olvex::olvexFont(11, QFont::DemiBold), olvex::OlvexTheme::textTertiary(parent),
                             parent);
}

// The layout is returned without a parent; the caller must put it into another layout with
// addLayout, which takes ownership.
QVBoxLayout* section(QLabel* title)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(title);
    return layout;
}

} // namespace

// ---- Row ------------------------------------------------------------------------------------

EditorMusicRow::EditorMusicRow(EditorMusicTrack music, const QString& symbol, const QString& firstLine,
                               const QString& secondLine, QWidget* parent)
    : QAbstractButton(parent)
    , m_music(std::move(music))
    , m_secondText(secondLine)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(firstLine);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel(symbol, this), 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    m_first = olvex::plainLabel(firstLine, olvex::olvexFont(13), olvex::OlvexTheme::textPrimary(this), this);
    m_first->setWordWrap(true);
    m_second = olvex::plainLabel(secondLine, olvex::olvexFont(11), olvex::OlvexTheme::textSecondary(this), this);
    m_second->setMinimumWidth(0);
    // Ignored width together with the zero minimum keeps a long second line from widening the row.
    // The label takes the width it is given, and the text is shortened to fit.
    m_second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(m_first);
    lines->addWidget(m_second);
    layout->addLayout(lines, 1);

    m_check = symbolLabel(olvex::OlvexSymbol("checkmark"), this);
    m_check->hide();
    layout->addWidget(m_check, 0, Qt::AlignVCenter);
}

// Keeps the checked state, which paintEvent reads for the fill, and the checkmark in step. Clicks
// don't change the checked state, so it has to be set here.
void EditorMusicRow::setChosen(bool chosen)
{
    setChecked(chosen);
    m_check->setVisible(chosen);
    update();
}

QString EditorMusicRow::firstLine() const
{
    return m_first->text();
}

void EditorMusicRow::elideSecondLine()
{
    // Shortens from the stored full text, not from the label's current text, so letters cut off in
    // a narrow row return when it grows.
    m_second->setText(m_second->fontMetrics().elidedText(m_secondText, Qt::ElideRight, m_second->width()));
}

void EditorMusicRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    elideSecondLine();
}

void EditorMusicRow::paintEvent(QPaintEvent*)
{
    // The base class isn't called, so no button face is drawn. An unchosen row paints nothing of
    // its own and only its child labels show.
    if (!isChecked())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Child widgets are painted after their parent, so the fill lies behind the texts and the
    // checkmark.
    olvex::fillRoundedRect(painter, rect(), kRadius, olvex::OlvexTheme::control(this));
}

// ---- Sheet ----------------------------------------------------------------------------------

EditorMusicSheet::EditorMusicSheet(EditorModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setWindowTitle(QStringLiteral("Music"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    layout->addWidget(
        olvex::plainLabel(tr("Music"), olvex::olvexFont(20, QFont::DemiBold), olvex::OlvexTheme::textPrimary(this), this));
    QLabel* explanation =
        olvex::plainLabel(tr("Plays under the whole video, looped to its length and faded in and out."),
                          olvex::olvexFont(11), olvex::OlvexTheme::textSecondary(this), this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    QVBoxLayout* builtIn = section(heading(QStringLiteral("Included — free to use (CC0)"), this));
    for (const MusicTrack& track : MusicLibrary::tracks()) {
        auto* row = new EditorMusicRow(EditorMusicTrack::bundled(track), olvex::OlvexSymbol("music.note"), track.mood,
                                       track.title + QStringLiteral(" — ") + track.artist, this);
        // The track is read from the row at click time. The row is also the sender, so the
        // connection ends with it and the captured pointer is not used after that.
        connect(row, &QAbstractButton::clicked, this, [this, row] { choose(row->music()); });
        builtIn->addWidget(row);
        m_builtIn << row;
    }
    layout->addLayout(builtIn);

    QVBoxLayout* ownSection = section(heading(QStringLiteral("My music"), this));
    // Kept as a member because rows are added to it later, while the sheet is open.
    m_ownList = new QVBoxLayout;
    m_ownList->setSpacing(4);
    ownSection->addLayout(m_ownList);
    auto* add = new olvex::OlvexButton(tr("Add your own music…"), olvex::OlvexButtonStyle::secondary, this);
    connect(add, &QAbstractButton::clicked, this, &EditorMusicSheet::openImporter);
    ownSection->addWidget(add, 0, Qt::AlignLeft);
    m_add = add;
    layout->addLayout(ownSection);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new olvex::OlvexButton(QStringLiteral("Done"), olvex::OlvexButtonStyle::primary, this);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    m_done = done;
    layout->addLayout(buttons);

    // The chosen own file is listed again, so reopening the sheet shows it marked.
    if (const auto& music = m_model.choices().music) {
        // A built-in choice needs nothing here, since its row was made above.
        if (const auto* own = std::get_if<EditorMusicTrack::Own>(&music->value))
            addOwnRow(own->path);
    }
    // The rows exist by now, so the first refresh below can mark the current choice without
    // waiting for a change.
    connect(&m_model, &EditorModel::changed, this, &EditorMusicSheet::refresh);
    refresh();
}

QString EditorMusicSheet::audioFilter()
{
    QStringList patterns;
    // The two extension sets are joined into one filter entry.
    for (const auto* set : {&decode_tier::nativeExtensions(), &decode_tier::ffmpegExtensions()}) {
        for (const QString& extension : *set)
            patterns << QStringLiteral("*.") + extension;
    }
    // Sorted after joining, so the patterns read alphabetically across both sets: flac and mp3
    // give "Audio (*.flac *.mp3)".
    std::sort(patterns.begin(), patterns.end());
    return QStringLiteral("Audio (") + patterns.join(u' ') + u')';
}

void EditorMusicSheet::choose(const EditorMusicTrack& music)
{
    // setChoices takes the whole set, so a copy is changed in one field and the other choices go
    // back as they were.
    EditorChoices choices = m_model.choices();
    choices.music = music;
    m_model.setChoices(choices);
}

QFileDialog* EditorMusicSheet::openImporter()
{
    auto* importer = new olvex::OlvexFileDialog(this, tr("Add your own music…"));
    // The dialog deletes itself on closing, so the returned pointer is good only while it is open.
    importer->setAttribute(Qt::WA_DeleteOnClose);
    importer->setFileMode(QFileDialog::ExistingFile);
    importer->setAcceptMode(QFileDialog::AcceptOpen);
    importer->setNameFilter(audioFilter());
    connect(importer, &QFileDialog::fileSelected, this, [this](const QString& path) { importFile(path); });
    // open() returns at once; the pick arrives later through fileSelected, and cancelling sends no
    // pick.
    importer->open();
    return importer;
}

void EditorMusicSheet::importFile(const std::optional<QString>& path)
{
    // The importer's filter can be typed past; only an audio file can go under a video.
    if (!path || path->isEmpty() || !decode_tier::isAudioFile(*path))
        return;
    // The row comes first, so a refresh that follows the choice finds it and can mark it.
    addOwnRow(*path);
    choose(EditorMusicTrack::own(*path));
}

void EditorMusicSheet::addOwnRow(const QString& path)
{
    // Compared as exact path text. Picking a listed file again adds no second row, but importFile
    // still makes it the choice.
    if (m_own.contains(path))
        return;
    m_own << path;
    const QFileInfo file(path);
    // For "song.live.mp3" the first line reads "song.live" and the second the full file name.
    auto* row = new EditorMusicRow(EditorMusicTrack::own(path), olvex::OlvexSymbol("music.note.list"),
                                   file.completeBaseName(), file.fileName(), this);
    connect(row, &QAbstractButton::clicked, this, [this, row] { choose(row->music()); });
    m_ownList->addWidget(row);
    m_ownRows << row;
    // A new row starts unmarked, and when the file is already the model's choice no change signal
    // would follow to mark it.
    refresh();
}

void EditorMusicSheet::refresh()
{
    const auto& music = m_model.choices().music;
    // Comparing every row also clears the earlier mark; with no music chosen all rows end up
    // unmarked.
    for (EditorMusicRow* row : m_builtIn + m_ownRows)
        row->setChosen(music && *music == row->music());
}

void EditorMusicSheet::keyPressEvent(QKeyEvent* event)
{
    // Caught before QDialog sees it, because the dialog would click its own default button, which
    // need not be Done. Other keys, Escape among them, keep their usual dialog behaviour.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_done->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace varnel
