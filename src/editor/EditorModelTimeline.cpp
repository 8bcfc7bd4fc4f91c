/*
 * Holds the model's work on cuts, zoom and size estimates for the current file. Split edits copy
 * the cut list, let EditorSplitRules decide and alter the copy, then store it through one method
 * that emits the change signal. Zoom and size calls gather what is known about a file from the
 * model's maps and pass it to EditorZoom or EditorSizeEstimate, leaving gaps empty where nothing
 * has been read yet.
 */
#include "editor/EditorModel.h"

namespace varnel {

SplitClip EditorModel::splitClip() const
{
    return SplitClip{currentInfo().duration, currentKeyframes(), m_choices.lossless};
}

// The list is replaced as a whole and the signal goes out even when the new list equals the old
// one.
void EditorModel::changeCuts(QList<double> cuts)
{
    m_cuts = std::move(cuts);
    emit changed();
}

QList<double> EditorModel::currentKeyframes() const
{
    const auto file = current();
    // No current file and a file without stored keyframes both give an empty list.
    return file ? m_keyframes.value(*file) : QList<double>{};
}

double EditorModel::snapNewSplit(double time) const
{
    return EditorSplitRules::snapNewSplit(splitClip(), m_cuts, time);
}

std::optional<double> EditorModel::snapMovedSplit(double time, double low, double high) const
{
    return EditorSplitRules::snapMovedSplit(splitClip(), time, low, high);
}

bool EditorModel::addSplit(double time)
{
    QList<double> cuts = m_cuts;
    // Worked out from m_cuts while it still lacks the new split; after changeCuts the same call
    // would measure against the split itself.
    const double stored = snapNewSplit(time);
    m_notice = EditorSplitRules::addSplit(splitClip(), cuts, time);
    if (!m_notice)
        m_lastAddedCut = stored;
    // Runs for a refused split too, so listeners are told about the new m_notice.
    changeCuts(std::move(cuts));
    return !m_notice.has_value();
}

std::optional<double> EditorModel::moveSplit(qsizetype index, double time)
{
    QList<double> cuts = m_cuts;
    const auto stored = EditorSplitRules::moveSplit(splitClip(), cuts, index, time);
    // A refused move leaves the stored cuts alone and emits nothing.
    if (stored)
        changeCuts(std::move(cuts));
    return stored;
}

void EditorModel::removeSplit(qsizetype index)
{
    QList<double> cuts = m_cuts;
    EditorSplitRules::removeSplit(cuts, index);
    changeCuts(std::move(cuts));
}

std::optional<double> EditorModel::moveArmedSplit(double time)
{
    QList<double> cuts = m_cuts;
    const auto stored = EditorSplitRules::moveArmedSplit(splitClip(), cuts, m_armedPart, time);
    // Unlike moveSplit, this stores the list and emits whether or not a time came back.
    changeCuts(std::move(cuts));
    return stored;
}

QList<double> EditorModel::partBounds() const
{
    return EditorSplitRules::partBounds(currentInfo().duration, m_cuts);
}

void EditorModel::snapCutsToKeyframes()
{
    changeCuts(EditorSplitRules::snapCutsToKeyframes(splitClip(), m_cuts));
}

double EditorModel::maxZoom() const
{
    const auto file = current();
    // With no current file the iterator is already the end, so the single comparison below covers
    // both a missing file and a missing entry.
    const auto entry = file ? m_info.constFind(*file) : m_info.constEnd();
    return EditorZoom::maxZoom(entry != m_info.constEnd() ? std::optional(entry->duration) : std::nullopt);
}

void EditorModel::setZoom(double zoom, double playhead)
{
    const auto file = current();
    const auto entry = file ? m_info.constFind(*file) : m_info.constEnd();
    m_zoom.setZoom(entry != m_info.constEnd() ? std::optional(entry->duration) : std::nullopt, zoom, playhead);
    emit changed();
}

void EditorModel::resetZoom()
{
    m_zoom = {};
    // Returning to the full view also disarms the part, so moveArmedSplit has no armed part to
    // work from afterwards.
    m_armedPart.reset();
    emit changed();
}

void EditorModel::followPlayhead(double playhead)
{
    const EditorZoom before = m_zoom;
    m_zoom.followPlayhead(currentInfo().duration, playhead);
    // Emits only on a real difference, so a playhead that moves within the same view causes no
    // refresh.
    if (m_zoom != before)
        emit changed();
}

EditorSizeEstimate::Clip EditorModel::estimateClip(const QString& path) const
{
    // Starts with the path alone; info and source are filled in independently, so either can be
    // known without the other.
    EditorSizeEstimate::Clip clip{path, std::nullopt, std::nullopt};
    if (const auto entry = m_info.constFind(path); entry != m_info.constEnd())
        clip.info = *entry;
    if (const auto entry = m_sources.constFind(path); entry != m_sources.constEnd())
        clip.source = *entry;
    return clip;
}

std::set<int> EditorModel::mutedClipIndexes() const
{
    std::set<int> positions;
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        // Muting is stored by path but reported by position: with files a, b, c and b muted, the
        // result is {1}.
        if (m_mutedClips.contains(m_files[i]))
            positions.insert(static_cast<int>(i));
    }
    return positions;
}

std::int64_t EditorModel::partSize(double seconds) const
{
    const auto file = current();
    // Without a current file an empty clip is passed, and the estimate rules decide what that
    // gives.
    return EditorSizeEstimate::partSize(m_choices, file ? estimateClip(*file) : EditorSizeEstimate::Clip{}, seconds);
}

QString EditorModel::sizeEstimate() const
{
    EditorSizeEstimate::Input input;
    input.mode = m_mode;
    input.choices = m_choices;
    // A join takes the files in list order, which keeps the positions from mutedClipIndexes in
    // line with the clips.
    for (const QString& file : m_mode == EditorMode::Join ? m_files : targets())
        input.clips << estimateClip(file);
    if (const auto file = current())
        input.current = estimateClip(*file);
    input.trim = m_trim;
    input.mutedClips = mutedClipIndexes();
    return EditorSizeEstimate::text(input);
}

} // namespace varnel
