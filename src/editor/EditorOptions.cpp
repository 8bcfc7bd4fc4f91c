/*
 * Builds the options panel as a column of cards and keeps it in step with the editor model. Each
 * card is registered with the modes it belongs to, and its widgets register small readers that
 * copy model values onto the screen. A model change hides or shows the cards and then runs the
 * readers of those in sight. User actions go the other way: they write to the model, and in
 * playPart to the preview and player as well. The static functions at the end turn values into the
 * panel's texts.
 */
#include "editor/EditorOptions.h"

#include "editor/EditorCard.h"
#include "editor/EditorModel.h"
#include "editor/EditorOptionStyle.h"
#include "editor/EditorPageRules.h"
#include "editor/EditorPreview.h"
#include "editor/EditorSplitRow.h"
#include "editor/EditorTimeText.h"
#include "library/AudioDecodeTier.h"
#include "mediaedit/EditRules.h"
#include "sharedui/OlvexTheme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {

EditorOptions::EditorOptions(EditorModel& model, EditorPreview& preview, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_preview(preview)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kSpacing);

    // One fixed order serves every mode: Video shows Output, Frame, Music; Join shows Clips,
    // its Output, then the same Frame and Music.
    addCard(audioOutputCard(), {EditorMode::Audio});
    addCard(videoOutputCard(), {EditorMode::Video});
    addCard(trimCard(), {EditorMode::Trim});
    addCard(splitCard(), {EditorMode::Split});
    addCard(cropCard(), {EditorMode::Crop});
    addCard(turnCard(), {EditorMode::Crop});
    addCard(clipsCard(), {EditorMode::Join});
    addCard(joinOutputCard(), {EditorMode::Join});
    addCard(frameCard(), {EditorMode::Video, EditorMode::Join});
    addCard(musicCard(), {EditorMode::Video, EditorMode::Join});
    // The stretch takes the spare height, so the cards stay together at the top.
    m_column->addStretch(1);

    connect(&m_model, &EditorModel::changed, this, &EditorOptions::refresh);
    // addCard hides nothing, so this first pass sets which cards the current mode shows.
    refresh();
}

QList<EditorCard*> EditorOptions::cards() const
{
    QList<EditorCard*> shown;
    for (const Card& entry : m_cards) {
        // isHidden looks at the card's own flag. isVisible would be false for every card until the
        // window itself is shown.
        if (!entry.card->isHidden())
            shown << entry.card;
    }
    return shown;
}

QList<EditorSplitRow*> EditorOptions::splitRows() const
{
    // Rows past this count are spare ones kept hidden for later use.
    return m_splitRows.mid(0, m_shownSplitRows);
}

void EditorOptions::addCard(EditorCard* card, QList<EditorMode> modes)
{
    m_column->addWidget(card);
    m_cards.push_back({card, std::move(modes)});
}

// The reader runs at once, so the widgets it captures must exist before this call. It is then kept
// and run again by refresh while its card is shown.
void EditorOptions::follow(EditorCard* card, std::function<void()> read)
{
    read();
    m_readers.emplace_back(card, std::move(read));
}

void EditorOptions::refresh()
{
    const EditorMode mode = m_model.mode();
    // Visibility is settled before the readers run, because the loop below picks them by the
    // hidden flag of the new mode.
    for (const Card& entry : m_cards)
        entry.card->setHidden(!entry.modes.contains(mode));
    // Cards out of sight read the model when their mode comes back.
    for (const auto& [card, read] : m_readers) {
        if (!card->isHidden())
            read();
    }
}

// The edit works on a copy and the model receives the result in one call, so a change to several
// fields arrives as one.
void EditorOptions::editChoices(const std::function<void(EditorChoices&)>& edit)
{
    EditorChoices choices = m_model.choices();
    edit(choices);
    m_model.setChoices(choices);
}

// ---- Shared blocks --------------------------------------------------------------------------

QWidget* EditorOptions::sizeText(EditorCard* card)
{
    QLabel* text = EditorOptionStyle::figures(olvex::OlvexTheme::textSecondary(card), card);
    // The estimate is asked for again on each refresh while the card is shown.
    follow(card, [this, text] { text->setText(m_model.sizeEstimate()); });
    return text;
}

QWidget* EditorOptions::losslessBlock(EditorCard* card)
{
    auto* block = new QWidget(card);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* box = new QCheckBox(QStringLiteral("Lossless"), block);
    box->setObjectName(QStringLiteral("lossless"));
    QLabel* caption = EditorOptionStyle::caption({}, block);
    caption->setObjectName(QStringLiteral("lossless-caption"));
    layout->addWidget(box);
    layout->addWidget(caption);
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
        // Nothing is written when the model already holds this value, which also keeps the cuts
        // from being snapped again.
        if (m_model.choices().lossless == on)
            return;
        editChoices([on](EditorChoices& choices) { choices.lossless = on; });
        // Must follow the edit: the snapping rules read the lossless choice from the model.
        // Turning the box off leaves the cuts where they are.
        if (on)
            m_model.snapCutsToKeyframes();
    });
    follow(card, [this, box, caption] {
        const bool on = m_model.choices().lossless;
        // Without the blocker, setChecked would fire toggled and send the model's own value back
        // as if the user had clicked.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
        caption->setText(losslessCaption(on));
    });
    return block;
}

QWidget* EditorOptions::resultRow(EditorCard* card)
{
    auto* row = new QWidget(card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(EditorOptionStyle::caption(QStringLiteral("Result"), row), 0, Qt::AlignVCenter);
    // Created with the card as parent so its reader follows the card; adding it to the row's
    // layout then moves it under the row.
    QWidget* size = sizeText(card);
    size->setObjectName(QStringLiteral("result"));
    layout->addWidget(size, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

EditorSplitRow* EditorOptions::splitRow(int part, double start, double end, QWidget* parent)
{
    auto* row = new EditorSplitRow(parent);
    connect(row, &EditorSplitRow::playRequested, this, &EditorOptions::playPart);
    // The index comes from the row's signal and not from the part number at creation, since a kept
    // row can later show another part.
    connect(row, &EditorSplitRow::removeRequested, this, [this](int index) { m_model.removeSplit(index); });
    const std::int64_t bytes = m_model.partSize(end - start);
    // An estimate below one byte counts as unknown and shows a dash. The last argument is false
    // while there are no cuts and the whole clip is a single part.
    row->setPart(part, start, end, bytes >= 1 ? EditRules::sizeText(bytes) : QStringLiteral("≈ —"),
                 !m_model.cuts().isEmpty());
    return row;
}

void EditorOptions::showSplitRows(QVBoxLayout* rows, QWidget* parent)
{
    const QList<double> bounds = m_model.partBounds();
    // Neighbouring bounds form one part: 0, 4, 10 gives 0 to 4 and 4 to 10. Empty bounds would
    // give -1, so the count is held at 0.
    const qsizetype parts = std::max<qsizetype>(bounds.size() - 1, 0);
    // Rows are kept and given another part rather than rebuilt: a trash button stays alive
    // while its click removes a part.
    for (qsizetype i = 0; i < parts; ++i) {
        const double start = bounds.at(i);
        const double end = bounds.at(i + 1);
        // i grows by one and a missing row is appended at once, so equality is enough to detect
        // that a new row is needed.
        if (i == m_splitRows.size()) {
            m_splitRows << splitRow(static_cast<int>(i), start, end, parent);
            rows->addWidget(m_splitRows.last());
        } else {
            const std::int64_t bytes = m_model.partSize(end - start);
            // The part number is set again along with the times, so a reused row reports the part
            // it now shows.
            m_splitRows.at(i)->setPart(static_cast<int>(i), start, end,
                                       bytes >= 1 ? EditRules::sizeText(bytes) : QStringLiteral("≈ —"),
                                       !m_model.cuts().isEmpty());
        }
        // A row hidden by an earlier, shorter list has to be shown again.
        m_splitRows.at(i)->show();
    }
    // Going from three parts to two hides the row at index 2, which is reused when a third part
    // returns.
    for (qsizetype i = parts; i < m_splitRows.size(); ++i)
        m_splitRows.at(i)->hide();
    m_shownSplitRows = parts;
}

// ---- Actions --------------------------------------------------------------------------------

void EditorOptions::setTrimStart()
{
    const auto& trim = m_model.trim();
    const double playhead = m_preview.elapsed();
    // The start moves only if more than kMinimumPart is left before the end. Otherwise, or with no
    // trim range, the action does nothing.
    if (trim && playhead < trim->second - EditorSplitRules::kMinimumPart)
        m_model.setTrim(EditorModel::TrimRange{playhead, trim->second});
}

void EditorOptions::setTrimEnd()
{
    const auto& trim = m_model.trim();
    const double playhead = m_preview.elapsed();
    // Mirrors setTrimStart: the end must lie more than kMinimumPart after the start, and the start
    // is passed on unchanged.
    if (trim && playhead > trim->first + EditorSplitRules::kMinimumPart)
        m_model.setTrim(EditorModel::TrimRange{trim->first, playhead});
}

void EditorOptions::addSplitAtPlayhead()
{
    // Without a current file there is no clip to split, so the model isn't asked.
    if (m_model.current())
        m_model.addSplit(m_preview.elapsed());
}

void EditorOptions::playPart(int part, double start)
{
    // Arming comes first, so the model knows the part before the position changes. Preview, player
    // and zoom are then brought to its start, and playback begins last.
    m_model.setArmedPart(part);
    m_preview.setElapsed(start);
    // The player is never sent to a time below 0.
    m_preview.player().seek(std::max(start, 0.0));
    m_model.followPlayhead(start);
    m_preview.player().play();
}

// ---- Texts ----------------------------------------------------------------------------------

QString EditorOptions::partCountText(qsizetype cutCount)
{
    // Cuts lie between parts, so there is one part more than cuts: 0 gives "1 part" and 2 gives "3
    // parts".
    return QString::number(cutCount + 1) + (cutCount == 0 ? QStringLiteral(" part") : QStringLiteral(" parts"));
}

QString EditorOptions::levelText(double level)
{
    // The cast drops the fraction instead of rounding: 0.559 becomes 55.9 and reads "55 %".
    return QString::asprintf("%lld", static_cast<long long>(level * 100)) + QStringLiteral(" %");
}

QString EditorOptions::trimText(const std::optional<std::pair<double, double>>& trim)
{
    if (!trim)
        return QStringLiteral("—");
    return editorTimeText(trim->first) + QStringLiteral(" – ") + editorTimeText(trim->second);
}

QString EditorOptions::trackTitle(const std::optional<EditorMusicTrack>& music)
{
    if (!music)
        return QStringLiteral("Choose music…");
    // An own file is named without its last extension, as on the first line of its row in the
    // music sheet.
    if (const auto* own = std::get_if<EditorMusicTrack::Own>(&music->value))
        return QFileInfo(own->path).completeBaseName();
    // The variant has two cases and the own file was handled above, so this get can't throw. The
    // mood is shown, not the title, matching the sheet's first line.
    return std::get<MusicTrack>(music->value).mood;
}

QString EditorOptions::frameCaption(const EditorChoices& choices)
{
    // Checked before the frame mode, which makes no difference to the caption while the frame is
    // Auto.
    if (choices.frame == EditFrame::Auto)
        return QStringLiteral("Auto keeps each video's own shape.");
    if (choices.frameMode == EditFrameMode::Space)
        return QStringLiteral("The picture stays whole at its own size with black space around it. Never enlarged.");
    return QStringLiteral("The picture is cut to fill the screen. Sharpest, smallest file.");
}

QString EditorOptions::cropCaption(bool addSpace)
{
    return addSpace ? QStringLiteral("Keeps the whole picture and adds black space to reach the shape.")
                    : QStringLiteral("Cuts the picture to the shape, from the centre.");
}

QString EditorOptions::clipsCaption(bool manuallyOrdered)
{
    return manuallyOrdered ? QStringLiteral("Your order — new files are added at the end.")
                           : QStringLiteral("Name order. Drag clips in the list to reorder; the speaker mutes a clip.");
}

std::optional<QString> EditorOptions::joinWarning(const QStringList& files)
{
    // An empty list has nothing to warn about yet, so the join rules are asked only once there are
    // files.
    if (files.isEmpty())
        return std::nullopt;
    return EditorPageRules::joinProblem(files);
}

QString EditorOptions::joinCaption(const QStringList& files, const EditorChoices& choices, const std::set<int>& muted)
{
    // One video file is enough. A list of audio files alone, or an empty list, keeps the general
    // caption whatever the choices say.
    const bool video =
        std::any_of(files.begin(), files.end(), [](const QString& file) { return decode_tier::isVideoFile(file); });
    // The muted positions are passed along because muting a clip is part of what the choices weigh
    // here.
    if (video && choices.joinNeedsReencode(muted))
        return QStringLiteral("Every clip is redrawn into one frame.");
    return QStringLiteral("Matching clips are stitched losslessly in seconds; others are re-encoded automatically.");
}

QString EditorOptions::joinOutputCaption(EditResolution joinResolution)
{
    // Original sets no target size, so it needs its own sentence; the other sizes share one with
    // their label filled in.
    if (joinResolution == EditResolution::Original)
        return QStringLiteral("Keeps the clips' own size — 1080p stays 1080p. Never enlarged.");
    return QStringLiteral("Shrinks larger clips to ") + label(joinResolution) +
           QStringLiteral(". Smaller clips are never enlarged.");
}

QString EditorOptions::losslessCaption(bool lossless)
{
    // The caption describes the state the box is in now, so the reader in losslessBlock sets it
    // anew together with the check mark.
    return lossless ? QStringLiteral("Lossless: instant, no quality loss. Cuts snap to the nearest keyframe so each part "
                                     "starts exactly where shown. Turn off to cut on any frame (slower).")
                    : QStringLiteral("Precise re-encodes — exact frames, slower.");
}

} // namespace varnel
