/*
 * Turns the editor model's mode, files, cuts, trim and choices into the three texts of the action
 * bar: why a run is blocked, the button's title and where the output goes. Nothing is kept between
 * calls, so a caller has to ask again after the model changes. Two file counts are in play: Join
 * counts the whole list, the other modes count the model's targets. The join check and Join's save
 * text share one test for video files.
 */
#include "editor/EditorPageRules.h"

#include "convert/AudioConvertFormat.h"
#include "convert/JoinPlan.h"
#include "editor/EditorModel.h"
#include "library/AudioDecodeTier.h"

#include <QFileInfo>

#include <algorithm>

namespace varnel::EditorPageRules {
namespace {

qsizetype videoCount(const QStringList& files)
{
    return std::count_if(files.begin(), files.end(), [](const QString& path) { return decode_tier::isVideoFile(path); });
}

// The files a run takes: every file in Join, else the model's targets.
qsizetype runCount(const EditorModel& model)
{
    return model.mode() == EditorMode::Join ? model.files().size() : model.targets().size();
}

QString besideOriginals(const QString& extension)
{
    return QStringLiteral("New files beside the originals: “name (converted).%1”.").arg(extension);
}

} // namespace

std::optional<QString> joinProblem(const QStringList& files)
{
    if (files.size() < 2)
        return QStringLiteral("Add at least two files to join.");
    // Zero videos means an all-audio list, and a count equal to the list's size means all video.
    // Three files with one video give 1, which is neither 0 nor 3, so the list is refused.
    // Whatever isn't a video file counts as audio here.
    const qsizetype videos = videoCount(files);
    if (videos != 0 && videos != files.size())
        return QStringLiteral("Join audio with audio, video with video — this list mixes both.");
    return std::nullopt;
}

std::optional<QString> disabledReason(const EditorModel& model, bool hasFFmpeg)
{
    const QStringList& files = model.files();
    if (files.isEmpty())
        return QStringLiteral("Add files to begin.");
    if (!hasFFmpeg)
        return QStringLiteral("Converting uses the ffmpeg engine — install it from Tools in the status bar.");
    switch (model.mode()) {
    case EditorMode::Join:
        if (const std::optional<QString> problem = joinProblem(files))
            return problem;
        break;
    case EditorMode::Split:
        if (model.cuts().isEmpty())
            return QStringLiteral("Add a split point first.");
        break;
    case EditorMode::Trim:
        if (!model.trim())
            return QStringLiteral("Waiting for the clip's length…");
        break;
    // These modes add no condition of their own, so only the choices checked below can still block
    // them.
    case EditorMode::Audio:
    case EditorMode::Video:
    case EditorMode::Crop: break;
    }
    return model.choices().problem(model.mode());
}

QString actionTitle(const EditorModel& model)
{
    const qsizetype n = runCount(model);
    switch (model.mode()) {
    case EditorMode::Audio:
    // Below two also covers zero targets, so the title never shows "0 Files".
    case EditorMode::Video: return n < 2 ? QStringLiteral("Convert") : QStringLiteral("Convert %1 Files").arg(n);
    case EditorMode::Trim: return QStringLiteral("Trim This File");
    // Cuts lie between parts, so two cuts make three parts.
    case EditorMode::Split: return QStringLiteral("Split into %1 Parts").arg(model.cuts().size() + 1);
    case EditorMode::Crop:
        // Tested before the count, so this title carries no number however many targets there are.
        if (model.choices().shape == CropShape::Original)
            return QStringLiteral("Save Rotated Copy");
        return n < 2 ? QStringLiteral("Crop") : QStringLiteral("Crop %1 Files").arg(n);
    case EditorMode::Join: return QStringLiteral("Join %1 Files").arg(n);
    }
    return {};
}

QString saveRuleText(const EditorModel& model)
{
    switch (model.mode()) {
    case EditorMode::Audio: return besideOriginals(AudioConvertFormats::fileExtension(model.choices().audioFormat));
    case EditorMode::Video: return besideOriginals(rawValue(model.choices().container));
    case EditorMode::Trim: return QStringLiteral("Saved as “name (trimmed)” beside the original.");
    case EditorMode::Split:
        return QStringLiteral("%1 new files, “name part 1”, “name part 2” and so on. The original stays.")
            .arg(model.cuts().size() + 1);
    case EditorMode::Crop: return QStringLiteral("New files beside the originals. The originals stay.");
    case EditorMode::Join: {
        const QStringList& files = model.files();
        // first() below needs a non-empty list.
        if (files.isEmpty())
            return {};
        // One video is enough to set the flag; since joinProblem refuses mixed lists, for a
        // joinable list it means that all files are video.
        const QString output = JoinPlan::outputURL(files.first(), videoCount(files) > 0);
        return QStringLiteral("One “%1” beside the first file.").arg(QFileInfo(output).fileName());
    }
    }
    return {};
}

} // namespace varnel::EditorPageRules
